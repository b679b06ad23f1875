// Writes one small backup of a given variant, for the leak checks that run
// `dravik extract` under valgrind.
//
// Usage: make_variants VARIANT DIR
//   writes DIR/backup.ab and, for encrypted variants, DIR/password.
//
// Variants: plain, zlib, gzip, encrypted, miui, crlf (all whole); damaged (a
// flipped bit in the compressed data, found only by the stream's checksum);
// truncated (cut inside an entry); wrong-password
// (encrypted, with a password file that does not fit).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "BackupBuilder.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace {

std::string Archive() {
    std::string photo;
    for (int i = 0; i < 20000; ++i) {
        photo += static_cast<char>((i * 7919 + i / 13) & 0xff);
    }
    return BuildTar(
        TarFormat::Pax,
        {TarEntry::File("apps/com.example/_manifest", "1\ncom.example\n"),
         TarEntry::Folder("apps/com.example/f/"),
         TarEntry::File("apps/com.example/f/notes.txt", "Call Anna on Friday.\n"),
         TarEntry::Link("apps/com.example/f/link", "notes.txt"),
         TarEntry::File("shared/0/DCIM/photo.jpg", photo), TarEntry::File("shared/0/empty", "")});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_variants VARIANT DIR\n");
        return 64;
    }
    const std::string variant = argv[1];
    const std::filesystem::path dir = argv[2];
    try {
        BackupLayout layout;
        std::string password;
        if (variant == "plain") {
            layout.compression = Compression::None;
        } else if (variant == "gzip") {
            layout.compression = Compression::Gzip;
        } else if (variant == "encrypted" || variant == "wrong-password") {
            layout.encryption = Encryption{};
            layout.encryption->rounds = 2000;
            password = variant == "encrypted" ? layout.encryption->password : "not it";
        } else if (variant == "miui") {
            layout.wrapperLines = {"MIUI BACKUP", "com.example", "Notes", "x", "0"};
        } else if (variant == "crlf") {
            layout.crlf = true;
        } else if (variant != "zlib" && variant != "damaged" && variant != "truncated") {
            std::fprintf(stderr, "make_variants: unknown variant %s\n", variant.c_str());
            return 64;
        }
        std::string backup = BuildBackup(layout, Archive());
        const std::size_t header = BuildHeader(layout).size();
        if (variant == "damaged") {
            backup[header + (backup.size() - header) / 2] ^= 0x10;
        } else if (variant == "truncated") {
            backup.resize(header + (backup.size() - header) * 2 / 3);
        }
        std::filesystem::create_directories(dir);
        WriteFile(dir / "backup.ab", backup);
        if (!password.empty()) {
            WriteFile(dir / "password", password + "\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_variants: %s\n", error.what());
        return 1;
    }
    return 0;
}
