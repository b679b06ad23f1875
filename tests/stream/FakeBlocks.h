#pragma once

// Block layers for tests: a fake layer below that hands out given blocks
// (optionally slowly, or throwing from some read on), and helpers that read a
// layer to its end or to its error.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineError.h"
#include "engine/stream/BlockStream.h"

class FakeBlocks : public BlockStream {
public:
    explicit FakeBlocks(std::vector<std::string> blocks) : blocks(std::move(blocks)) {}

    // Read number `throwAt` (counting from 0) and every later one throw
    // EngineError(PayloadDamaged, "damage below").
    std::optional<std::size_t> throwAt;
    // Each read takes this long.
    std::chrono::milliseconds delay{0};
    // Reads made so far, from any thread.
    std::atomic<std::size_t> reads{0};

    Block ReadBlock() override {
        if (delay.count() != 0) {
            std::this_thread::sleep_for(delay);
        }
        const std::size_t index = reads++;
        if (throwAt && index >= *throwAt) {
            throw EngineError(EngineErrc::PayloadDamaged, "damage below");
        }
        if (index >= blocks.size()) {
            return {{}, position};
        }
        position += static_cast<std::int64_t>(blocks[index].size());
        return {blocks[index], position};
    }

private:
    std::vector<std::string> blocks;
    std::int64_t position = 0;
};

// `bytes` in blocks of `size` (the last one shorter).
inline std::vector<std::string> Split(const std::string& bytes, std::size_t size) {
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        blocks.push_back(bytes.substr(at, size));
    }
    return blocks;
}

// What a layer handed out up to its end or its error.
struct Drained {
    std::string bytes;
    std::vector<std::size_t> sizes;
    std::vector<std::int64_t> positions;  // of every block, the end included
    std::optional<EngineErrc> error;
    std::string errorText;
    PayloadFault fault = PayloadFault::Unknown;
    std::int64_t faultOffset = -1;
};

inline Drained Drain(BlockStream& stream) {
    Drained out;
    try {
        for (;;) {
            const Block block = stream.ReadBlock();
            out.positions.push_back(block.sourcePosition);
            if (block.bytes.empty()) {
                return out;
            }
            out.sizes.push_back(block.bytes.size());
            out.bytes.append(block.bytes);
        }
    } catch (const EngineError& e) {
        out.error = e.Code();
        out.errorText = e.what();
        out.fault = e.Fault();
        out.faultOffset = e.Offset();
    }
    return out;
}
