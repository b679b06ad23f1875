#pragma once

// A BlockStream over bytes in memory, handed out in blocks of a fixed size,
// optionally failing after a number of blocks.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "engine/stream/BlockStream.h"

class MemoryBlocks : public BlockStream {
public:
    explicit MemoryBlocks(std::string bytes, std::size_t blockSize = 65536)
        : bytes(std::move(bytes)), blockSize(blockSize) {}

    // Called before each block is handed out (may throw or wait).
    std::function<void(std::size_t blockIndex)> beforeBlock;

    Block ReadBlock() override {
        if (beforeBlock) {
            beforeBlock(blocksRead);
        }
        ++blocksRead;
        const std::size_t length = std::min(blockSize, bytes.size() - at);
        const Block block{std::string_view(bytes).substr(at, length),
                          static_cast<std::int64_t>(at + length)};
        at += length;
        return block;
    }

    std::size_t blocksRead = 0;

private:
    std::string bytes;
    std::size_t blockSize;
    std::size_t at = 0;
};
