#pragma once

// A BackupPayload opened over backup bytes written to a temporary file, and
// the error it was refused with when it was.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeBlocks.h"
#include "TestFiles.h"
#include "engine/EngineError.h"
#include "engine/stream/BackupPayload.h"

class StreamFixture : public ::testing::Test {
protected:
    // Serial by default, so that block sizes are those of the layers below.
    static PayloadOptions Serial() {
        PayloadOptions options;
        options.decodeAhead = false;
        return options;
    }

    // Writes `bytes` as the backup and opens it into `payload`; the error the
    // opening threw, if it threw one.
    std::optional<EngineError> Open(const std::string& bytes, const PasswordProvider& provider = {},
                                    const PayloadOptions& options = Serial()) {
        payload.reset();
        const auto path = dir / "backup.ab";
        WriteFile(path, bytes);
        try {
            payload = BackupPayload::OpenFile(path.string(), provider, options);
        } catch (const EngineError& e) {
            return e;
        }
        return std::nullopt;
    }

    // Every block up to the end of the data (or its error), joined; also the
    // block sizes.
    std::string ReadAll(std::vector<std::size_t>* sizes = nullptr) {
        drained = Drain(payload->Blocks());
        if (sizes != nullptr) {
            *sizes = drained.sizes;
        }
        return drained.bytes;
    }

    TempFolder dir;
    std::unique_ptr<BackupPayload> payload;
    Drained drained;  // what the last ReadAll read, its error included
};
