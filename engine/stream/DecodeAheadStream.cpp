#include "engine/stream/DecodeAheadStream.h"

#include <system_error>

DecodeAheadStream::DecodeAheadStream(BlockStream& below, Limits limits) : below(below) {
    try {
        ahead = std::make_unique<DecodeAhead>([this](DecodedBlock& block) { Copy(block); }, limits);
    } catch (const std::system_error&) {
        ahead.reset();  // no thread to be had: the reader's thread reads below
    }
}

DecodeAheadStream::~DecodeAheadStream() {
    // The thread goes first: it uses the layer below and this object.
    ahead.reset();
}

void DecodeAheadStream::Copy(DecodedBlock& block) {
    // Runs on the decoding thread, or on the reader's when there is none.
    block.data.clear();
    block.error = nullptr;
    const Block read = below.ReadBlock();
    if (read.storage != nullptr && read.bytes.size() == read.storage->size()) {
        block.data.swap(*read.storage);  // the layer's buffer, for a spent one
    } else {
        block.data.Append(read.bytes.data(), read.bytes.size());
    }
    block.readPositions.assign(1, read.sourcePosition);
    block.result = static_cast<std::int64_t>(read.bytes.size());
}

Block DecodeAheadStream::ReadBlock() {
    if (error) {
        std::rethrow_exception(error);
    }
    if (ended) {
        return {{}, position};
    }
    if (ahead) {
        ahead->Next(current);
        if (current.Terminal()) {
            ahead.reset();  // its thread has stopped
        }
    } else {
        try {
            Copy(current);
        } catch (...) {
            current.error = std::current_exception();
        }
    }
    if (current.error) {
        error = current.error;
        std::rethrow_exception(error);
    }
    if (!current.readPositions.empty()) {
        position = current.readPositions.back();
    }
    if (current.result <= 0) {
        ended = true;
        return {{}, position};
    }
    return {current.data.View(), position};
}
