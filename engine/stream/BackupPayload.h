#pragma once

// BackupPayload: an opened backup. Open reads the header, the wrapper and the
// key; Blocks then gives the archive stream.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "engine/EngineError.h"
#include "engine/stream/BackupHeader.h"
#include "engine/stream/BlockStream.h"
#include "engine/stream/KeyUnwrap.h"

struct PayloadOptions {
    std::size_t chunkSize = 1u << 20;
    std::size_t maxBlock = 1u << 20;
    bool decodeAhead = true;
};

class BackupPayload {
public:
    static std::unique_ptr<BackupPayload> Open(std::unique_ptr<std::istream> input,
                                               const PasswordProvider& provider,
                                               const PayloadOptions& options = {});
    static std::unique_ptr<BackupPayload> OpenFile(const std::string& path,
                                                   const PasswordProvider& provider,
                                                   const PayloadOptions& options = {});
    virtual ~BackupPayload() = default;

    virtual const BackupHeader& Header() const = 0;
    virtual BlockStream& Blocks() = 0;
};
