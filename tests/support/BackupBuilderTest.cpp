// Sanity checks of the test-input builders, read back with libarchive's
// reader, zlib and OpenSSL directly.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BackupBuilder.h"
#include "TarBuilder.h"
#include "TestFiles.h"
#include "ThreadLocale.h"

namespace {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// One tar entry as libarchive reports it. An empty atime means the archive recorded none, which is
// distinct from a recorded 0.
struct ReadEntry {
    std::string name;
    unsigned type = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::optional<std::int64_t> atime;
    std::string symlink;
    std::string data;  // holes filled with zeros
    std::vector<std::pair<std::int64_t, std::int64_t>> sparse;
};

// Reads a whole tar from memory, taking each entry's header fields and sparse map before its data.
// The header loop goes on only while the status is exactly ARCHIVE_OK, so even a warning on a
// header ends in an exception.
std::vector<ReadEntry> ReadTar(const std::string& tar) {
    // libarchive converts names through the current locale, so non-ASCII names need a UTF-8 one
    // for as long as the reader is in use.
    ThreadLocale utf8("C.UTF-8");
    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_format_tar(a);
#ifdef _WIN32
    // No UTF-8 locale there: every name is read as UTF-8 and asked for as UTF-8.
    archive_read_set_options(a, "hdrcharset=UTF-8");
    const auto pathname = archive_entry_pathname_utf8;
    const auto symlink = archive_entry_symlink_utf8;
#else
    const auto pathname = archive_entry_pathname;
    const auto symlink = archive_entry_symlink;
#endif
    if (archive_read_open_memory(a, tar.data(), tar.size()) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(a));
    }
    std::vector<ReadEntry> entries;
    archive_entry* e = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
        ReadEntry& out = entries.emplace_back();
        out.name = pathname(e) != nullptr ? pathname(e) : "";
        out.type = archive_entry_filetype(e);
        out.size = archive_entry_size(e);
        out.mtime = archive_entry_mtime(e);
        if (archive_entry_atime_is_set(e)) {
            out.atime = archive_entry_atime(e);
        }
        if (symlink(e) != nullptr) {
            out.symlink = symlink(e);
        }
        // Rewinds the region list, so that the loop below starts at the first region.
        archive_entry_sparse_reset(e);
        la_int64_t offset = 0, length = 0;
        while (archive_entry_sparse_next(e, &offset, &length) == ARCHIVE_OK) {
            out.sparse.emplace_back(offset, length);
        }
        const void* block = nullptr;
        size_t size = 0;
        // Blocks carry their own offset and may skip over holes, so each is placed by offset
        // instead of being appended.
        while (archive_read_data_block(a, &block, &size, &offset) == ARCHIVE_OK) {
            const auto end = static_cast<std::size_t>(offset) + size;
            // Growing with zeros fills the gap before the block: 5 bytes at offset 4096 after 3
            // bytes at 0 make the size 4101, with bytes 3 to 4095 zero.
            out.data.resize(std::max(out.data.size(), end), '\0');
            out.data.replace(static_cast<std::size_t>(offset), size,
                             static_cast<const char*>(block), size);
        }
        // A hole at the end may come without any block. An entry whose last region ends at 10002
        // but whose size is 20000 gets its remaining zeros here.
        out.data.resize(static_cast<std::size_t>(out.size), '\0');
    }
    if (status != ARCHIVE_EOF) {
        throw std::runtime_error(archive_error_string(a));
    }
    return entries;
}

// Unpacks one compressed stream and reports in consumed how many input bytes it took, so that a
// caller can look at what follows it. Input that is damaged or stops early throws.
std::string Inflate(const std::string& data, int windowBits, std::size_t* consumed) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        throw std::runtime_error("inflateInit2");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[4096];
    int status = Z_OK;
    // Runs until inflate reports something other than progress. Z_STREAM_END is the good ending; a
    // truncated stream ends with an error status once there is no more input to use.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so only the bytes written in this pass are
        // appended.
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    *consumed = data.size() - stream.avail_in;
    // Comes before the status check so that the zlib state is also released when the function
    // throws.
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("inflate");
    }
    return out;
}

// Undoes AES-256-CBC with OpenSSL directly. The key must have 32 bytes and the IV 16, because
// OpenSSL gets bare pointers and reads that many.
std::string Decrypt(const std::string& key, const std::string& iv, const std::string& cipher) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    // One block of slack, since a decrypting update may need room for up to a block more than its
    // input.
    std::string plain(cipher.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int length = 0, last = 0;
    // The order matters: the final call writes at out + length, which the update has just set. The
    // final call also checks the padding, so a wrong key or a cut-off cipher text normally fails
    // there.
    const bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char*>(key.data()),
                                       reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), out, &length,
                                      reinterpret_cast<const unsigned char*>(cipher.data()),
                                      static_cast<int>(cipher.size())) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), out + length, &last) == 1;
    if (!ok) {
        throw std::runtime_error("decryption failed");
    }
    plain.resize(static_cast<std::size_t>(length + last));
    return plain;
}

// Derives a 32-byte key by calling OpenSSL itself, not Pbkdf2Sha1, so that a mistake in the
// wrapper would show up as a mismatch.
std::string Pbkdf2(const std::string& secret, const std::string& salt, int rounds) {
    std::string key(32, '\0');
    PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()),
                      static_cast<int>(salt.size()), rounds, EVP_sha1(), 32,
                      reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

// Splits at '\n' and drops text after the last one, so a header, which ends every line, yields no
// empty extra element. "a\nb" gives only "a", and a '\r' stays on its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// 150 bytes, split by ustar into a 65-byte prefix and an 84-byte name.
const std::string kLongName = "apps/" + std::string(60, 'd') + "/" + std::string(84, 'n');
// The literal is split because a hex escape takes all hex digits after it: joined up, \xB6 would
// also swallow the "de" of "de.txt".
const std::string kUtf8Name =
    "apps/\xE7\xAC\x94\xE8\xAE\xB0/\xC3\xBCnic\xC3\xB6"
    "de.txt";

class TarFormatTest : public testing::TestWithParam<TarFormat> {};

// Supplies the last part of each test's name. googletest accepts only letters, digits and
// underscores there, and the names must differ.
std::string FormatName(const testing::TestParamInfo<TarFormat>& info) {
    switch (info.param) {
        case TarFormat::Ustar:
            return "Ustar";
        case TarFormat::Pax:
            return "Pax";
        case TarFormat::Gnu:
            return "Gnu";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(AllFormats, TarFormatTest,
                         testing::Values(TarFormat::Ustar, TarFormat::Pax, TarFormat::Gnu),
                         FormatName);

TEST_P(TarFormatTest, EntriesReadBackWithNamesSizesAndTimes) {
    // kUtf8Name below needs a writer that can store non-ASCII names, so the test is skipped, not
    // failed, where this probe says no.
    if (!TarWriterCanStore("\xC3\xA9")) {
        GTEST_SKIP() << DRAVIK_TAR_WRITER_LIMIT;
    }
    TarEntry fifo;
    fifo.name = "apps/a/fifo";
    fifo.type = TarEntry::Type::Fifo;
    TarEntry socket;
    socket.name = "apps/a/socket";
    socket.type = TarEntry::Type::Socket;
    // 70000 is 136 full 512-byte blocks and 368 bytes, so the following entry is found only if the
    // last block is padded correctly.
    const std::string bulk(70000, 'x');
    const std::vector<TarEntry> written = {
        TarEntry::File("apps/a/f/hello.txt", "hello", 1500000000, 1500000100),
        TarEntry::File(kLongName, bulk, 1500000200, 0),
        TarEntry::File(kUtf8Name, "\xC3\xA9t\xC3\xA9", 1500000300, 1500000400),
        TarEntry::Folder("apps/a/dir"),
        TarEntry::Link("apps/a/link", "f/hello.txt"),
        fifo,
        socket,
    };
    // A ustar header has no field for the access time, so none is expected back in that format.
    const bool keepsAtime = GetParam() != TarFormat::Ustar;

    const std::vector<ReadEntry> read = ReadTar(BuildTar(GetParam(), written));

    ASSERT_EQ(read.size(), 6u);  // the socket is left out
    // The first three entries are the regular files. Indexes in read and written agree because the
    // one entry left out, the socket, comes last.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(written[i].name);
        EXPECT_EQ(read[i].name, written[i].name);
        EXPECT_EQ(read[i].type, AE_IFREG);
        EXPECT_EQ(read[i].data, written[i].data);
        EXPECT_EQ(read[i].mtime, written[i].mtime);
        // An atime of 0 in a TarEntry stands for none given, as with kLongName, and must come back
        // as unset.
        const bool hasAtime = keepsAtime && written[i].atime != 0;
        EXPECT_EQ(read[i].atime, hasAtime ? std::optional(written[i].atime) : std::nullopt);
    }
    // The reader reports directories with a trailing slash, although the entry was created without
    // one.
    EXPECT_EQ(read[3].name, "apps/a/dir/");
    EXPECT_EQ(read[3].type, AE_IFDIR);
    EXPECT_EQ(read[4].type, AE_IFLNK);
    EXPECT_EQ(read[4].symlink, "f/hello.txt");
    EXPECT_EQ(read[5].type, AE_IFIFO);
}

TEST_P(TarFormatTest, SparseEntriesKeepTheirMapWhereTheFormatHasOne) {
    TarEntry few = TarEntry::File("few", "abcdefghij");
    // Each region is an offset and a length. The lengths add up to the 10 bytes of data, which are
    // stored packed, without the holes.
    few.sparse = {{0, 3}, {4096, 5}, {10000, 2}};
    few.sparseSize = 20000;  // ends in a hole
    TarEntry many = TarEntry::File("many", std::string(12, 'm'));
    many.sparse = {{512, 2}, {2048, 2}, {4096, 2}, {8192, 2}, {16384, 2}, {32766, 2}};
    many.sparseSize = 32768;  // more regions than a GNU header holds, ends in data

    const std::vector<ReadEntry> read = ReadTar(BuildTar(GetParam(), {few, many}));

    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const TarEntry& entry = i == 0 ? few : many;
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(read[i].name, entry.name);
        EXPECT_EQ(read[i].size, entry.sparseSize);
        // Builds the expected content by laying the packed data over zeros.
        std::string expanded(static_cast<std::size_t>(entry.sparseSize), '\0');
        std::vector<std::pair<std::int64_t, std::int64_t>> map;
        std::size_t next = 0;
        for (const TarEntry::Region& region : entry.sparse) {
            expanded.replace(static_cast<std::size_t>(region.offset),
                             static_cast<std::size_t>(region.length),
                             entry.data.substr(next, static_cast<std::size_t>(region.length)));
            // next is the position in the packed data: the region at 4096 takes "defgh" from
            // position 3, and the one at 10000 takes "ij" from position 8.
            next += static_cast<std::size_t>(region.length);
            map.emplace_back(region.offset, region.length);
        }
        // For few, 10002 is below 20000, so (20000, 0) is expected as well. For many, 32766 + 2
        // equals the size and nothing is added.
        if (entry.sparse.back().offset + entry.sparse.back().length < entry.sparseSize) {
            map.emplace_back(entry.sparseSize, 0);  // a trailing hole ends in an empty region
        }
        EXPECT_EQ(read[i].data, expanded);
        // Ustar has no sparse map to compare, but the size and content checks above still hold
        // there, so its holes must read back as zeros.
        if (GetParam() != TarFormat::Ustar) {
            EXPECT_EQ(read[i].sparse, map);
        }
    }
}

TEST(RawTarTest, HandMadeBlocksReadBack) {
    // Type '0' is a regular file and '5' a directory. Only the first entry has data, so the other
    // headers are followed directly by the next part.
    const std::string tar = RawTarHeader("raw/a.txt", 5, '0', 1234567890) + RawTarData("hello") +
                            RawTarHeader(kLongName, 0, '5') + RawTarHeader("old", 0, '0', -100) +
                            RawTarEnd();
    // Tar is made of 512-byte blocks; this catches a helper that forgets to pad before the reader
    // gets confused by it.
    ASSERT_EQ(tar.size() % 512, 0u);

    const std::vector<ReadEntry> read = ReadTar(tar);

    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, "raw/a.txt");
    EXPECT_EQ(read[0].data, "hello");
    EXPECT_EQ(read[0].mtime, 1234567890);
    EXPECT_EQ(read[1].name, kLongName);
    EXPECT_EQ(read[1].type, AE_IFDIR);
    // An octal field has no sign, so a time before 1970 needs the binary form.
    EXPECT_EQ(read[2].mtime, -100);  // base-256
}

TEST(BackupHeaderTest, LinesForPlainCompressedWrappedAndCrlfHeaders) {
    BackupLayout plain;
    plain.compression = Compression::None;
    BackupLayout gzip;
    gzip.compression = Compression::Gzip;
    BackupLayout miui;
    miui.wrapperLines = {"MIUI BACKUP", "a", "b", "c"};
    BackupLayout crlf;
    crlf.crlf = true;
    BackupLayout overridden;
    // Overrides replace the text of a line and nothing else: with no Encryption set, "AES-128" is
    // not followed by key lines.
    overridden.compressionLine = "10";
    overridden.encryptionLine = "AES-128";
    overridden.versionLine = "1";

    const struct {
        const char* label;
        BackupLayout layout;
        std::string expected;
    } cases[] = {
        {"plain", plain, "ANDROID BACKUP\n5\n0\nnone\n"},
        {"gzip", gzip, "ANDROID BACKUP\n5\n1\nnone\n"},
        {"miui", miui, "MIUI BACKUP\na\nb\nc\nANDROID BACKUP\n5\n1\nnone\n"},
        {"crlf", crlf, "ANDROID BACKUP\r\n5\r\n1\r\nnone\r\n"},
        {"overridden", overridden, "ANDROID BACKUP\n1\n10\nAES-128\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BuildHeader(c.layout), c.expected);
        // Only the front is compared, because even an empty payload gives some bytes once
        // compressed.
        EXPECT_EQ(BuildBackup(c.layout, "").substr(0, c.expected.size()), c.expected);
    }
}

TEST(BackupHeaderTest, EncryptedHeaderCarriesAMasterKeyBlobUnderThePasswordKey) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    const Encryption& enc = *layout.encryption;

    const std::vector<std::string> lines = Lines(BuildHeader(layout));

    // Four general lines and five key lines.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[3], "AES-256");
    EXPECT_EQ(lines[4], HexEncode(enc.userSalt));
    EXPECT_EQ(lines[4].substr(0, 4), "1111");
    EXPECT_EQ(lines[5], HexEncode(enc.checksumSalt));
    EXPECT_EQ(lines[6], "10000");
    EXPECT_EQ(lines[7], std::string(32, '3'));
    // The 83-byte blob is padded to 96 bytes, the next multiple of 16, and each byte takes two hex
    // digits.
    ASSERT_EQ(lines[8].size(), 192u);

    std::string blob;
    for (std::size_t i = 0; i < lines[8].size(); i += 2) {
        blob += static_cast<char>(std::stoi(lines[8].substr(i, 2), nullptr, 16));
    }
    // Follows a reader's path: password and user salt give the user key, which opens the blob.
    const std::string plain =
        Decrypt(Pbkdf2(enc.password, enc.userSalt, enc.rounds), enc.userIv, blob);
    ASSERT_EQ(plain.size(), 83u);
    // The length bytes are 16 (0x10) and 32 (0x20). They sit at 0, 17 and 50, as 1 + 16 = 17 and
    // 17 + 1 + 32 = 50.
    EXPECT_EQ(plain.substr(0, 1 + 16), "\x10" + enc.masterIv);
    EXPECT_EQ(plain.substr(17, 1 + 32), "\x20" + enc.masterKey);
    EXPECT_EQ(plain.substr(50), "\x20" + Pbkdf2(enc.masterKey, enc.checksumSalt, enc.rounds));
}

TEST(BackupPayloadTest, EncryptedPayloadDecryptsAndInflatesBack) {
    std::string payload;
    // Makes 228890 bytes, far more than the 4096-byte buffer in Inflate, so its loop has to run
    // many times.
    for (int i = 0; i < 20000; ++i) {
        payload += "entry " + std::to_string(i) + "\n";
    }
    // For inflate, 15 accepts only a zlib header and 15 + 16 only a gzip one, so a stream in the
    // wrong wrapper fails to unpack.
    const struct {
        Compression kind;
        int windowBits;  // the wrapper each kind must carry
    } cases[] = {{Compression::Zlib, 15}, {Compression::Gzip, 15 + 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowBits);
        BackupLayout layout;
        layout.compression = c.kind;
        layout.encryption = Encryption{};
        layout.trailingInsideCipher = "INSIDE";
        layout.trailing = "AFTER";

        const std::string backup = BuildBackup(layout, payload);

        // Building the header again gives the same text because salts, IVs and keys are fixed
        // values in the layout, not random ones.
        const std::string header = BuildHeader(layout);
        ASSERT_EQ(backup.substr(0, header.size()), header);
        ASSERT_EQ(backup.substr(backup.size() - 5), "AFTER");
        // What remains between the header and the 5 bytes of "AFTER" is pure cipher text, hence a
        // multiple of 16 long.
        const std::string cipher = backup.substr(header.size(), backup.size() - header.size() - 5);
        EXPECT_EQ(cipher.size() % 16, 0u);
        const std::string plain =
            Decrypt(layout.encryption->masterKey, layout.encryption->masterIv, cipher);
        std::size_t consumed = 0;
        EXPECT_EQ(Inflate(plain, c.windowBits, &consumed), payload);
        // Decrypt has already removed the padding, so exactly the bytes added after the compressed
        // stream are left.
        EXPECT_EQ(plain.substr(consumed), "INSIDE");
    }
}

TEST(TestFilesTest, TempFolderRemovesItsTreeEvenWithoutPermissions) {
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "a".
    const std::string bytes("a\0b\xff", 4);
    std::filesystem::path where;
    {
        TempFolder dir;
        where = dir.Path();
        WriteFile(dir / "x/y/z.bin", bytes);
        EXPECT_EQ(ReadFile(dir / "x/y/z.bin"), bytes);
        // An ordinary user can't list or delete anything below x now, so the removal at the end of
        // this scope has to regain access first.
        std::filesystem::permissions(dir / "x", std::filesystem::perms::none);
    }
    EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
