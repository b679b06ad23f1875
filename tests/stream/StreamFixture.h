#pragma once

// A BackupStream over backup bytes written to a temporary file, with its
// diagnostics captured.

#include <gtest/gtest.h>

#include <string>

#include "CapturedStream.h"
#include "TestFiles.h"
#include "engine/stream/BackupStream.h"

class StreamFixture : public ::testing::Test {
protected:
    StreamFixture() : stream(report) { report.SetStream(output.File()); }

    void OpenBytes(const std::string& bytes) {
        const auto path = dir / "backup.ab";
        WriteFile(path, bytes);
        stream.input.open(path, std::ios::binary);
        ASSERT_TRUE(stream.input.is_open());
    }

    // Every block up to the end of the data, joined; also the block sizes.
    std::string ReadAll(std::vector<std::int64_t>* sizes = nullptr) {
        std::string all;
        for (;;) {
            const void* block = nullptr;
            const std::int64_t n = stream.ReadBlock(&block);
            if (n <= 0) {
                return all;
            }
            if (sizes != nullptr) {
                sizes->push_back(n);
            }
            all.append(static_cast<const char*>(block), static_cast<std::size_t>(n));
        }
    }

    TempDir dir;
    CapturedStream output;
    Diagnostics report;
    BackupStream stream;
};
