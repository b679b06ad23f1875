#include "engine/stream/DecryptStream.h"

#include <algorithm>
#include <climits>

#include "engine/EngineError.h"

namespace {

constexpr std::size_t kCipherBlock = 16;
// EVP_DecryptUpdate takes an int length: larger blocks go in pieces.
constexpr std::size_t kLargestUpdate = std::size_t{1} << 30;

}  // namespace

DecryptStream::DecryptStream(BlockStream& below, const MasterKey& key)
    : below(below), cipher(NewCipherContext()) {
    if (!cipher ||
        EVP_DecryptInit(cipher.get(), EVP_aes_256_cbc(), key.key.data(), key.iv.data()) != 1) {
        throw EngineError(EngineErrc::Internal, "cannot set up the AES-256 decryption");
    }
}

void DecryptStream::Update(std::string_view cipherText) {
    while (!cipherText.empty()) {
        const std::size_t piece = std::min(cipherText.size(), kLargestUpdate);
        // CBC chaining runs on across blocks, so an update may hold back or
        // release up to one cipher block: one block of room covers that.
        const std::size_t before = plain.size();
        plain.Resize(before + piece + kCipherBlock);
        int updated = 0;
        if (EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(plain.data() + before),
                              &updated, reinterpret_cast<const unsigned char*>(cipherText.data()),
                              static_cast<int>(piece)) != 1) {
            updated = 0;
        }
        plain.Resize(before + static_cast<std::size_t>(updated));
        cipherText.remove_prefix(piece);
    }
}

void DecryptStream::Finish() {
    // The held-back last block comes out here, padding removed; a bad padding
    // or a length that is no whole number of blocks yields nothing.
    finished = true;
    unsigned char tail[2 * kCipherBlock] = {};
    int length = 0;
    if (EVP_DecryptFinal(cipher.get(), tail, &length) != 1) {
        lastBlockBad = true;
        length = 0;
    }
    plain.Append(tail, static_cast<std::size_t>(length));
}

Block DecryptStream::ReadBlock() {
    for (;;) {
        if (belowError) {
            std::rethrow_exception(belowError);
        }
        if (finished) {
            if (lastBlockBad) {
                // The last block, whole or not, is where the data stops making sense.
                const auto block = static_cast<std::int64_t>(kCipherBlock);
                const auto partial = static_cast<std::int64_t>(cipherBytes % kCipherBlock);
                const std::int64_t at =
                    position - (partial != 0 || cipherBytes == 0 ? partial : block);
                if (partial != 0 || cipherBytes == 0) {
                    throw EngineError(PayloadFault::CipherCut, at,
                                      "the encrypted data ends inside a cipher block");
                }
                throw EngineError(PayloadFault::CipherPadding, at,
                                  "the last cipher block does not decrypt (its padding is bad)");
            }
            return {{}, position};
        }
        plain.clear();
        try {
            if (!primed) {
                lookahead = below.ReadBlock();
                primed = true;
            }
            if (!lookahead.bytes.empty()) {
                cipherBytes += lookahead.bytes.size();
                Update(lookahead.bytes);
                position = lookahead.sourcePosition;
                lookahead = below.ReadBlock();
            }
        } catch (...) {
            belowError = std::current_exception();
        }
        if (!belowError) {
            position = lookahead.sourcePosition;
            if (lookahead.bytes.empty()) {
                Finish();
            }
        }
        if (!plain.empty()) {
            return {plain.View(), position};
        }
    }
}
