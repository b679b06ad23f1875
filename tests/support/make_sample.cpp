// Writes a small, deterministic sample backup: one app's files and one shared
// photo, in a pax tar stream, zlib compressed, not encrypted.
//
// Usage: make_sample <output.ab>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "BackupBuilder.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace {

constexpr std::int64_t kTime = 1700000000;  // 2023-11-14

std::string Manifest() {
    return "1\n"                  // manifest version
           "com.example.notes\n"  // package
           "42\n"                 // version code
           "33\n"                 // platform version
           "\n"                   // installer
           "0\n"                  // no APK included
           "1\n"                  // one signature
           "3082016a30820113a003020102\n";
}

std::string NotesDatabase() {
    std::string db("SQLite format 3\0", 16);
    db.resize(4096, '\0');
    return db;
}

std::string Photo() {
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    for (int i = 0; i < 2000; ++i) {
        jpeg += static_cast<char>((i * 37) & 0xff);
    }
    jpeg += "\xFF\xD9";
    return jpeg;
}

std::vector<TarEntry> Entries() {
    const std::string app = "apps/com.example.notes/";
    return {
        TarEntry::File(app + "_manifest", Manifest(), kTime, kTime),
        TarEntry::File(app + "f/notes.txt", "Shopping: milk, bread, tea.\nCall Anna on Friday.\n",
                       kTime + 60, kTime + 120),
        TarEntry::File(app + "db/notes.db", NotesDatabase(), kTime + 180, kTime + 240),
        TarEntry::File(app + "sp/prefs.xml",
                       "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n"
                       "<map>\n    <boolean name=\"dark_mode\" value=\"true\" />\n"
                       "    <int name=\"font_size\" value=\"14\" />\n</map>\n",
                       kTime + 300, kTime + 360),
        TarEntry::File("shared/0/DCIM/photo.jpg", Photo(), kTime + 420, kTime + 480),
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.ab>\n", argv[0]);
        return 2;
    }
    try {
        BackupLayout layout;
        layout.compression = Compression::Zlib;
        WriteFile(argv[1], BuildBackup(layout, BuildTar(TarFormat::Pax, Entries())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
