#pragma once

// Following and stopping the derivation of keys from a password. A header
// names the round count, and may name 2^31-1 rounds (most of an hour a try):
// the open step's caller sees the rounds go by and can stop them.

#include <cstdint>
#include <stop_token>

// Told on the thread that opens the backup.
class DerivationSink {
public:
    virtual ~DerivationSink() = default;

    // A derivation begins: the user key of one form of a password, or the
    // checksum of the master key that form unwrapped. `rounds` counts the
    // rounds of all its blocks.
    virtual void DerivationBegan(std::int64_t /*rounds*/) {}
    // `done` of its rounds are done; told between slices of a few thousand.
    virtual void RoundsDone(std::int64_t /*done*/, std::int64_t /*rounds*/) {}
    // It ended: derived, failed or stopped.
    virtual void DerivationEnded() {}
};

struct DerivationWatch {
    // Looked at between slices: a derivation ends within a few milliseconds
    // of the request.
    std::stop_token stop;
    DerivationSink* sink = nullptr;  // may be null
};
