#pragma once

// DecryptStream: AES-256-CBC decryption of the layer below, under the master
// key of an encrypted backup.
//
// It reads one block ahead of the one it decrypts, so that the cipher's final
// step (padding check, the held-back last block) runs together with the last
// block of the data below, as the whole payload would decrypt at once.

#include <cstdint>
#include <exception>

#include "engine/stream/BlockStream.h"
#include "engine/stream/ByteBuffer.h"
#include "engine/stream/CipherContext.h"
#include "engine/stream/KeyUnwrap.h"

class DecryptStream : public BlockStream {
public:
    // The key and IV are taken into the cipher context at once; `key` may go
    // away afterwards. Throws EngineError (Internal) when OpenSSL cannot set
    // up the cipher.
    DecryptStream(BlockStream& below, const MasterKey& key);

    // The next decrypted bytes, never an empty block before the end (input
    // that decrypts to nothing is read past). Throws EngineError
    // (PayloadDamaged) when the data below ends in the middle of a cipher
    // block (CipherCut) or on a block with a bad padding (CipherPadding),
    // after every byte decrypted before it. Errors of the layer below come
    // out after the bytes decrypted before them, too.
    Block ReadBlock() override;

private:
    void Update(std::string_view cipherText);
    void Finish();

    BlockStream& below;
    CipherContextPtr cipher;
    ByteBuffer plain;
    Block lookahead;  // the next block below; its bytes stay valid until the next read below
    bool primed = false;
    std::uint64_t cipherBytes = 0;  // taken from below in all
    std::int64_t position = 0;
    bool finished = false;      // the final step has run
    bool lastBlockBad = false;  // and found no valid last block
    std::exception_ptr
        belowError;  // what the layer below threw, kept for after the bytes before it
};
