// Writes seed inputs for the fuzz targets, every one under 64 KiB:
//
//   make_seeds <folder>
//
// creates <folder>/HeaderFuzzer/, <folder>/PathFuzzer/ and, with the same
// backups in each, <folder>/ExtractFuzzer/, <folder>/ListFuzzer/ and
// <folder>/PlantedFolderFuzzer/ (make_tool_seeds.py adds archives made by
// other tools to those three). Backups come from the test-support builder: every
// header form (plain, zlib, gzip, encrypted with one PBKDF2 round, MIUI
// wrappers, CR LF line ends, trailing bytes, damaged fields) and every tar
// form (ustar, pax, GNU with long names, UTF-8 and raw names, sparse files,
// links, folders, fifos and devices, hostile names, hand-made headers). HeaderFuzzer
// seeds start with its mode byte; PathFuzzer seeds are lines of text.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BackupBuilder.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The limit is exclusive: Add refuses a seed of exactly 65536 bytes, so the largest that passes
// has 65535.
constexpr std::size_t kMaxSeed = 64 * 1024;

// Writes each seed into every one of its folders.
class SeedWriter {
public:
    // The parameter has the member's name and has been moved from by the time the body runs, so
    // the loop must go through this->folders; plain folders would be the emptied parameter.
    // Folders that exist already are kept, and one that cannot be made throws, which ends in
    // main's catch.
    explicit SeedWriter(std::vector<fs::path> folders) : folders(std::move(folders)) {
        for (const fs::path& folder : this->folders) {
            fs::create_directories(folder);
        }
    }

    // The size is checked before the first write, so a refused seed leaves no file in any folder.
    // The exception ends the whole run, with the seeds added earlier still on disk. The name is
    // used as a file name as it stands, so it must be unique within a writer.
    void Add(const std::string& name, const std::string& bytes) {
        if (bytes.size() >= kMaxSeed) {
            throw std::length_error("seed " + name + " has " + std::to_string(bytes.size()) +
                                    " bytes");
        }
        for (const fs::path& folder : folders) {
            WriteFile(folder / name, bytes);
        }
        // Counted once per seed, not once per file written: a seed that goes to three folders adds
        // 1.
        ++count;
    }

    int Count() const { return count; }

private:
    std::vector<fs::path> folders;
    int count = 0;
};

// ---- archives ---------------------------------------------------------------

std::string Manifest(const std::string& package) {
    // Every field stands on a line of its own, the package on the second, and the fifth line is
    // empty. Callers pass the name of the folder under apps/ that holds the manifest, so that the
    // two agree.
    return "1\n" + package + "\n42\n33\n\n0\n1\n3082016a30820113a003020102\n";
}

// For entries that are nothing but a name and a type, such as FIFOs and devices; all other fields
// keep TarEntry's defaults.
TarEntry OfType(const std::string& name, TarEntry::Type type) {
    TarEntry entry;
    entry.name = name;
    entry.type = type;
    return entry;
}

// Describes a file by its data regions and its full size. The data holds only the bytes of the
// regions, back to back: {{0, 10}, {3000, 10}} with size 6000 gives 20 bytes of data, and the rest
// is holes.
TarEntry Sparse(const std::string& name, std::vector<TarEntry::Region> regions, std::int64_t size) {
    TarEntry entry;
    entry.name = name;
    entry.sparse = std::move(regions);
    entry.sparseSize = size;
    // Walks entry.sparse because regions was moved from above and can no longer be relied on.
    for (const TarEntry::Region& region : entry.sparse) {
        entry.data += std::string(static_cast<std::size_t>(region.length), 'd');
    }
    return entry;
}

// A small app backup: what every header variant carries.
std::vector<TarEntry> AppEntries() {
    return {
        TarEntry::File("apps/com.example.notes/_manifest", Manifest("com.example.notes")),
        TarEntry::File("apps/com.example.notes/f/notes.txt", "milk, bread, tea\n"),
        TarEntry::File("apps/com.example.notes/db/notes.db", std::string(700, 'q')),
        TarEntry::File("shared/0/DCIM/photo.jpg", "\xFF\xD8\xFF\xE0 jpeg \xFF\xD9"),
    };
}

// The same two paths of package a come twice, with different contents for the second file, so a
// reader meets names it has already seen before it gets to package b.
std::vector<TarEntry> CloneEntries() {
    return {
        TarEntry::File("apps/a/_manifest", Manifest("a")),
        TarEntry::File("apps/a/f/x", "first copy"),
        TarEntry::File("apps/a/_manifest", Manifest("a")),
        TarEntry::File("apps/a/f/x", "second copy"),
        TarEntry::File("apps/b/_manifest", Manifest("b")),
        TarEntry::File("apps/b/f/y", "b"),
    };
}

// Order matters here: the link apps/a/up comes before apps/a/up/through-link, so the file's parent
// folder is a link by the time the file is reached. The last two times, one below zero and one
// above 8589934591, do not fit the 11 octal digits of a ustar time field.
std::vector<TarEntry> TypeEntries() {
    return {
        TarEntry::Folder("apps/"),
        TarEntry::Folder("apps/a/"),
        TarEntry::File("apps/a/f/one", "1"),
        TarEntry::Link("apps/a/link", "one"),
        TarEntry::Link("apps/a/up", "../../../etc/passwd"),
        TarEntry::Link("apps/a/abs", "/etc/passwd"),
        TarEntry::File("apps/a/up/through-link", "x"),
        OfType("apps/a/fifo", TarEntry::Type::Fifo),
        OfType("apps/a/chr", TarEntry::Type::CharDevice),
        OfType("apps/a/blk", TarEntry::Type::BlockDevice),
        TarEntry::Folder("empty/"),
        TarEntry::File("times/no-atime", "t", 1600000000, 0),
        TarEntry::File("times/negative", "t", -100, -200),
        TarEntry::File("times/far", "t", 253402300800, 253402300800),
    };
}

// Adds whole 23-byte segments until the name has at least `length` bytes, so the result may be up
// to 22 bytes longer than asked. For "over-100.txt" and 120, the start and the leaf make 34 bytes,
// and four segments bring them to 126.
std::string LongName(const std::string& leaf, std::size_t length) {
    std::string name = "apps/com.example.long/";
    while (name.size() + leaf.size() < length) {
        name += "segment-of-a-long-path/";
    }
    return name + leaf;
}

// The two long names come out at 126 and 310 bytes. A ustar header has room for 100 bytes of name
// and 155 of prefix, so the second cannot be stored there. The byte FF occurs nowhere in UTF-8,
// and E6 95 is a three-byte sequence without its last byte.
std::vector<TarEntry> NameEntries() {
    return {
        TarEntry::File(LongName("over-100.txt", 120), "long"),
        TarEntry::File(LongName("over-255.txt", 300), "longer"),
        TarEntry::File("数据/文件 1.txt", "utf-8"),
        TarEntry::File("apps/é/ünïcödé.txt", "utf-8"),
        TarEntry::File("emoji/\xF0\x9F\x93\xB7.jpg", "4-byte"),
        TarEntry::File("bad\xFF.txt", "raw byte"),
        TarEntry::File("half\xE6\x95.txt", "cut sequence"),
        TarEntry::File("xa:b*c?d|e\"f<g>h", "forbidden"),
        TarEntry::File("line\r\nbreak", "cr lf"),
        TarEntry::File(".profile", "dot"),
        TarEntry::File("./apps/dot-slash", "dot slash"),
    };
}

// Names that would leave the output folder or that Windows reads in a special way, with both kinds
// of separator. Several hide the climb behind a harmless first element: a/../../b goes down one
// folder and up two, so it ends one level above its start.
std::vector<TarEntry> HostileEntries() {
    return {
        TarEntry::File("../x", "up"),
        TarEntry::File("/abs", "absolute"),
        TarEntry::File("//double-abs", "absolute"),
        TarEntry::File("C:\\x", "drive"),
        TarEntry::File("C:/x", "drive"),
        TarEntry::File("C:..\\x", "drive up"),
        TarEntry::File("\\\\server\\share\\x", "unc"),
        TarEntry::File("a/../../b", "up"),
        TarEntry::File("..", "parent"),
        TarEntry::File("...", "dots"),
        TarEntry::File(".../x", "dots"),
        TarEntry::File("./../x", "up"),
        TarEntry::File("a\\..\\..\\x", "up"),
        TarEntry::File("apps/../../../etc/passwd", "up"),
        TarEntry::File("clone/../../x", "up"),
        TarEntry::File("\\:../x", "colon"),
        TarEntry::File(".\\:..", "colon"),
        TarEntry::File("a/./b/.", "dots"),
        TarEntry::File("a/", "slash"),
    };
}

// Gives the same five shapes for every format, with sizes that depend on it. Expanded, the ustar
// files add up to 4000 + 6000 + 100 + 6000 + 0 = 16100 bytes; with the sizes of the other formats
// the second file alone would be 1 MiB, and SeedWriter::Add would throw.
std::vector<TarEntry> SparseEntries(TarFormat format) {
    // ustar stores holes expanded, so its sparse files stay small.
    const std::int64_t big = format == TarFormat::Ustar ? 6000 : 1 << 20;
    std::vector<TarEntry::Region> many;
    // Thirty regions of 10 bytes, one every 200 bytes. The last covers 5800 to 5809, so a size of
    // 6000 leaves a hole of 190 bytes at the end.
    for (std::int64_t i = 0; i < 30; ++i) {
        many.push_back({i * 200, 10});
    }
    return {
        Sparse("sparse/one-region", {{100, 50}}, format == TarFormat::Ustar ? 4000 : 1 << 16),
        Sparse("sparse/trailing-hole", {{0, 10}, {big / 2, 10}}, big),
        Sparse("sparse/leading-data", {{0, 100}}, 100),
        Sparse("sparse/many-regions", many, 6000),
        Sparse("sparse/all-hole", {}, 0),
    };
}

// Tries each entry alone when the writer refuses the whole list, keeping
// those the format can store.
std::string TarOf(TarFormat format, const std::vector<TarEntry>& entries) {
    // The usual case: the format can store every entry, and the list goes in whole.
    try {
        return BuildTar(format, entries);
    } catch (const std::exception&) {
    }
    std::vector<TarEntry> kept;
    for (const TarEntry& entry : entries) {
        try {
            // The archive built here is thrown away; all that counts is whether building it
            // throws.
            BuildTar(format, {entry});
            kept.push_back(entry);
        } catch (const std::exception&) {
        }
    }
    // The kept entries stay in their first order, which lists with repeated names or with links
    // before their children depend on. An exception from this call is not caught here and ends the
    // run.
    return BuildTar(format, kept);
}

// Builds "<length> <key>=<value>\n", where the length counts the whole record, its own digits
// included. For path=../pax-up the body has 16 bytes: 17 is tried first, but two digits and 16
// make 18, so the next try fits and gives "18 path=../pax-up\n".
std::string PaxRecord(const std::string& key, const std::string& value) {
    const std::string body = " " + key + "=" + value + "\n";
    std::size_t length = body.size() + 1;
    // The search goes upward because a longer number can itself add a digit: a body of 98 bytes
    // starts at 99, passes 100 and settles at 101, three digits and 98 bytes.
    while (std::to_string(length).size() + body.size() != length) {
        ++length;
    }
    return std::to_string(length) + body;
}

// The size in the header is taken from the data, so the two agree. Entries whose size must not
// match what follows call RawTarHeader themselves.
std::string RawEntry(const std::string& name, const std::string& data, char type = '0') {
    return RawTarHeader(name, static_cast<std::int64_t>(data.size()), type) + RawTarData(data);
}

std::vector<std::pair<std::string, std::string>> RawTars() {
    const std::string longName = LongName("gnu-longlink.txt", 200);
    const std::string paxUp = PaxRecord("path", "../pax-up");
    // Sets up a pax sparse file of format 1.0, whose region map stands at the start of the entry's
    // data and not in these records.
    const std::string paxSparse =
        PaxRecord("GNU.sparse.major", "1") + PaxRecord("GNU.sparse.minor", "0") +
        PaxRecord("GNU.sparse.name", "pax-sparse") + PaxRecord("GNU.sparse.realsize", "100000");
    // The map reads: 2 regions, 5 bytes at offset 0 and 5 bytes at 99990. That accounts for the
    // ten data bytes in the entry below, and with a real size of 100000 the file ends in a hole of
    // 5 bytes.
    const std::string sparseMap = RawTarData("2\n0\n5\n99990\n5\n");
    // Type L carries the name of the next entry, x holds pax records for the next entry and g
    // holds them for all that follow. The long names get their final NUL by adding a char, since a
    // NUL inside a plain literal would end the string. A size of 1 << 40 is beyond the 11 octal
    // digits of the size field (at most 2^33 - 1). The truncated entries announce 4000 bytes and
    // bring 600.
    return {
        {"raw-files", RawEntry("one", "1") + RawEntry("two", "22") + RawTarEnd()},
        {"raw-hardlink", RawEntry("one", "1") + RawTarHeader("hard", 0, '1') + RawTarEnd()},
        {"raw-symlink", RawTarHeader("sym", 0, '2') + RawEntry("sym/x", "x") + RawTarEnd()},
        {"raw-folder", RawTarHeader("dir", 0, '5') + RawEntry("dir/x", "x") + RawTarEnd()},
        {"raw-gnu-longlink", RawEntry("././@LongLink", longName + '\0', 'L') +
                                 RawEntry("short", "long name") + RawTarEnd()},
        {"raw-gnu-longlink-up", RawEntry("././@LongLink", std::string("../gnu-up") + '\0', 'L') +
                                    RawEntry("short", "x") + RawTarEnd()},
        {"raw-pax-up", RawEntry("pax", paxUp, 'x') + RawEntry("plain", "x") + RawTarEnd()},
        {"raw-pax-global",
         RawEntry("global", PaxRecord("comment", "hi"), 'g') + RawEntry("f", "x") + RawTarEnd()},
        {"raw-pax-bad", RawEntry("pax", "garbage\n", 'x') + RawEntry("f", "x") + RawTarEnd()},
        {"raw-pax-sparse-1.0", RawEntry("pax", paxSparse, 'x') +
                                   RawTarHeader("GNUSparseFile.0/pax-sparse", 1024) + sparseMap +
                                   RawTarData(std::string(10, 's')) + RawTarEnd()},
        {"raw-base256-size", RawTarHeader("huge", std::int64_t{1} << 40) + RawTarData("x")},
        {"raw-negative-size", RawTarHeader("neg", -1) + RawTarEnd()},
        {"raw-base256-mtime",
         RawTarHeader("old", 1, '0', -(std::int64_t{1} << 40)) + RawTarData("1") + RawTarEnd()},
        {"raw-truncated-data", RawTarHeader("cut", 4000) + std::string(600, 'c')},
        {"raw-truncated-longlink",
         RawTarHeader("././@LongLink", 4000, 'L') + std::string(600, 'n')},
        {"raw-damaged-once",
         RawEntry("one", "1") + std::string(512, 'x') + RawEntry("two", "2") + RawTarEnd()},
        {"raw-damaged-twice",
         RawEntry("one", "1") + std::string(1024, 'x') + RawEntry("two", "2") + RawTarEnd()},
        {"raw-no-end", RawEntry("one", "1")},
        {"raw-end-only", RawTarEnd()},
        {"raw-odd-types", RawEntry("contiguous", "7", '7') + RawEntry("unknown", "u", 'Z') +
                              RawTarHeader("volume", 0, 'V') + RawTarEnd()},
    };
}

// The names become file names, and WriteSeeds picks the archives to compress and encrypt by the
// prefix "tar-pax", so changing a prefix here changes which seeds it writes.
std::vector<std::pair<std::string, std::string>> Tars() {
    std::vector<std::pair<std::string, std::string>> tars;
    const std::pair<TarFormat, const char*> formats[] = {
        {TarFormat::Ustar, "ustar"}, {TarFormat::Pax, "pax"}, {TarFormat::Gnu, "gnu"}};
    for (const auto& [format, name] : formats) {
        const std::string prefix = std::string("tar-") + name;
        tars.emplace_back(prefix + "-app", TarOf(format, AppEntries()));
        tars.emplace_back(prefix + "-clone", TarOf(format, CloneEntries()));
        tars.emplace_back(prefix + "-types", TarOf(format, TypeEntries()));
        tars.emplace_back(prefix + "-names", TarOf(format, NameEntries()));
        tars.emplace_back(prefix + "-hostile", TarOf(format, HostileEntries()));
        tars.emplace_back(prefix + "-sparse", TarOf(format, SparseEntries(format)));
    }
    for (auto& raw : RawTars()) {
        tars.push_back(std::move(raw));
    }
    return tars;
}

// ---- backups ----------------------------------------------------------------

Encryption OneRound() {
    // One round keeps the key derivation cheap, both here and each time a fuzzer opens the seed
    // with a password. Only the round count is changed from the builder's defaults.
    Encryption enc;
    enc.rounds = 1;
    return enc;
}

// Without a second argument the backup is not encrypted. Callers overwrite single fields of the
// result to damage one part of the header.
BackupLayout Layout(Compression compression, std::optional<Encryption> encryption = {}) {
    BackupLayout layout;
    layout.compression = compression;
    layout.encryption = std::move(encryption);
    return layout;
}

// A header form that still lacks its payload: WriteSeeds passes the archive in when it calls
// build.
struct Variant {
    std::string name;
    std::function<std::string(const std::string& payload)> build;
};

// The layout is captured by value. HeaderVariants goes on editing the same BackupLayout after this
// call, and a capture by reference would give the variants the later edits, or a layout that is
// gone.
Variant FromLayout(std::string name, BackupLayout layout) {
    return {std::move(name),
            [layout](const std::string& payload) { return BuildBackup(layout, payload); }};
}

// The name of each variant becomes a file name in several folders, so no two may be equal. Most
// blocks below reuse one layout, and each call of FromLayout freezes its state at that moment.
std::vector<Variant> HeaderVariants() {
    std::vector<Variant> v;
    const std::pair<Compression, const char*> kinds[] = {
        {Compression::None, "plain"}, {Compression::Zlib, "zlib"}, {Compression::Gzip, "gzip"}};
    for (const auto& [kind, name] : kinds) {
        v.push_back(FromLayout(name, Layout(kind)));
        v.push_back(FromLayout(std::string("aes-") + name, Layout(kind, OneRound())));

        BackupLayout crlf = Layout(kind);
        crlf.crlf = true;
        v.push_back(FromLayout(std::string("crlf-") + name, crlf));
        crlf.encryption = OneRound();
        v.push_back(FromLayout(std::string("crlf-aes-") + name, crlf));

        BackupLayout trailing = Layout(kind);
        // The s suffix keeps the bytes after the NUL: the string has 18 bytes, where a plain
        // literal would stop after the line end at 15.
        trailing.trailing = "trailing bytes\n\0\x01\x02"s;
        v.push_back(FromLayout(std::string("trailing-") + name, trailing));
        trailing.encryption = OneRound();
        v.push_back(FromLayout(std::string("trailing-aes-") + name, trailing));
        // The bytes after the backup are cleared first, so that this variant has extra bytes
        // inside the cipher only.
        trailing.trailing.clear();
        trailing.trailingInsideCipher = "inside the cipher";
        v.push_back(FromLayout(std::string("trailing-inside-aes-") + name, trailing));
    }

    // Wrappers of five, six, four and seven lines, so that a reader that counts on a fixed number
    // of lines meets too few and too many.
    const std::vector<std::pair<std::string, std::vector<std::string>>> wrappers = {
        {"miui", {"MIUI BACKUP", "2", "com.example.notes", "Notes", "0"}},
        {"miui-extra-line", {"MIUI BACKUP", "2", "com.example.notes", "Notes", "1", "extra"}},
        {"miui-short", {"MIUI BACKUP", "2", "a", "b"}},
        {"miui-long", {"MIUI BACKUP", "2", "a", "b", "0", "c", "d"}},
    };
    for (const auto& [name, lines] : wrappers) {
        BackupLayout miui = Layout(Compression::Zlib);
        miui.wrapperLines = lines;
        v.push_back(FromLayout(name, miui));
        miui.encryption = OneRound();
        v.push_back(FromLayout(name + "-aes", miui));
    }

    // The last version is too large for a 64-bit integer.
    for (const char* version : {"1", "2", "3", "4", "5", "", "9999999999999999999999"}) {
        BackupLayout layout = Layout(Compression::Zlib);
        layout.versionLine = version;
        // An empty value is spelled "empty" in the name, which would otherwise end in a bare
        // hyphen.
        v.push_back(FromLayout(std::string("version-") + (*version ? version : "empty"), layout));
    }
    for (const char* line : {"0", "1", "2", "", "10"}) {
        BackupLayout layout = Layout(Compression::Zlib);
        layout.compressionLine = line;
        v.push_back(
            FromLayout(std::string("compression-line-") + (*line ? line : "empty"), layout));
        // The line stays as set while the payload is now stored uncompressed, so every text of the
        // line is paired with both a zlib and a plain payload.
        layout.compression = Compression::None;
        v.push_back(
            FromLayout(std::string("plain-compression-line-") + (*line ? line : "empty"), layout));
    }
    // Only the line's text changes: no Encryption is set, so the payload is not encrypted whatever
    // the line says. "aes-256" differs from the name in the fragments below by case alone.
    for (const char* line : {"AES-128", "aes-256", "", "nonesuch", "AES-256-GCM"}) {
        BackupLayout layout = Layout(Compression::Zlib);
        layout.encryptionLine = line;
        v.push_back(FromLayout(std::string("encryption-line-") + (*line ? line : "empty"), layout));
    }
    {
        BackupLayout layout = Layout(Compression::Zlib);
        // Three ways to miss the magic: one wrong letter at the end, the right text with more
        // after it, and a line of 200 letters.
        layout.magicLine = "ANDROID BACKUX";
        v.push_back(FromLayout("bad-magic", layout));
        layout.magicLine = "ANDROID BACKUP AND MORE";
        v.push_back(FromLayout("long-magic", layout));
        layout.magicLine = std::string(200, 'A');
        v.push_back(FromLayout("overlong-magic", layout));
    }

    // Starts each variant from a fresh OneRound(), so an edit never carries over to the next. The
    // edit runs at once, before the layout is copied into the variant. The names share the prefix
    // "aes-" with the loop above, so "plain", "zlib" and "gzip" are taken.
    const auto aes = [&v](const std::string& name, const std::function<void(Encryption&)>& edit,
                          Compression kind = Compression::Zlib) {
        Encryption enc = OneRound();
        edit(enc);
        v.push_back(FromLayout("aes-" + name, Layout(kind, enc)));
    };
    aes("wrong-password", [](Encryption& e) { e.password = "not the one"; });
    // Setting roundsLine changes the text in the header, while rounds is the count itself. This is
    // why the huge count is given as text: the seed can announce 2147483647 rounds without
    // make_seeds having to run them.
    aes("rounds-0", [](Encryption& e) { e.roundsLine = "0"; });
    aes("rounds-negative", [](Encryption& e) { e.roundsLine = "-5"; });
    aes("rounds-1000", [](Encryption& e) { e.rounds = 1000; });
    aes("rounds-1001", [](Encryption& e) { e.rounds = 1001; });
    aes("rounds-huge", [](Encryption& e) { e.roundsLine = "2147483647"; });
    // Twenty nines are more than the largest unsigned 64-bit value, 18446744073709551615.
    aes("rounds-overflow", [](Encryption& e) { e.roundsLine = "99999999999999999999"; });
    aes("rounds-text", [](Encryption& e) { e.roundsLine = "one"; });
    aes("short-salt", [](Encryption& e) { e.userSalt = "ab"; });
    aes("empty-salt-line", [](Encryption& e) { e.saltLine = ""; });
    aes("short-iv", [](Encryption& e) { e.userIv = "12345"; });
    // Three hex digits make no whole number of bytes.
    aes("odd-hex", [](Encryption& e) { e.ivLine = "ABC"; });
    // The lengths are those of a 64-byte salt and a 16-byte IV, and all digits are valid, so only
    // the lower case is unusual.
    aes("lower-hex", [](Encryption& e) {
        e.saltLine = std::string(128, 'a');
        e.ivLine = std::string(32, 'f');
    });
    aes("empty-blob-line", [](Encryption& e) { e.blobLine = ""; });
    // Z is no hex digit; the next variant has valid digits, but 400 of them, which stand for 200
    // bytes.
    aes("garbage-blob-line", [](Encryption& e) { e.blobLine = std::string(192, 'Z'); });
    aes("long-blob-line", [](Encryption& e) { e.blobLine = std::string(400, '7'); });
    // The blob is a row of fields, each a length byte followed by that many bytes. This one
    // announces 16 bytes and ends there.
    aes("blob-short", [](Encryption& e) { e.blobOverride = std::string("\x10", 1); });
    // The first field is whole, the second announces 32 bytes and has none: 1 + 16 + 1 = 18 bytes
    // in all.
    aes("blob-no-key-length", [](Encryption& e) {
        e.blobOverride = std::string(1, '\x10') + std::string(16, 'i') + std::string(1, '\x20');
    });
    // Both the IV and the key are whole, 1 + 16 + 1 + 32 = 50 bytes, but the checksum that should
    // follow them is absent.
    aes("blob-50", [](Encryption& e) {
        e.blobOverride = std::string(1, '\x10') + std::string(16, 'i') + std::string(1, '\x20') +
                         std::string(32, 'k');
    });
    // The first length is 32, although an AES IV has 16 bytes; the 80 bytes after it let a reader
    // that believes the length go on and take 'x' (120) as the next one.
    aes("blob-bad-lengths",
        [](Encryption& e) { e.blobOverride = std::string(1, '\x20') + std::string(80, 'x'); });
    aes("blob-empty", [](Encryption& e) { e.blobOverride = std::string(); });
    aes(
        "plain-payload", [](Encryption& e) { e.rounds = 1; }, Compression::None);
    return v;
}

// One payload serves every header variant, so that those seeds differ in their header and wrapping
// and not in their files.
std::string AppPayload() {
    return BuildTar(TarFormat::Pax, AppEntries());
}

// ---- paths ------------------------------------------------------------------

std::string Utf16Le(const std::u16string& text) {
    // Writes each unit with its low byte first: D83D becomes 3D D8. Units are not checked, so lone
    // surrogates pass through unchanged.
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::vector<std::string> PathSeeds() {
    // Among the invalid UTF-8 are C0 AF, an overlong form of '/', ED A0 80, the surrogate D800, F4
    // 90 80 80, one past the last code point 10FFFF, and a five-byte form. The line with NULs
    // needs its s suffix, or it would end after "nul".
    std::vector<std::string> seeds = {
        "apps/com.x/_manifest\napps/\napps/com.x/_manifest",
        "apps/com.x/\nApps/x\napps",
        "abc\nb.txt\nC:/out/a/b.txt",
        "C:\\out\\x\nC:\nC:/",
        "a:b:c\n:x\n\\:x",
        "name?with|bars\nline\r\nbreak",
        "a//b\na/b\na/b/",
        "out\n/a\nout/",
        "out\n\nout\n",
        "out\n///\na//b",
        "../x\n..\na/../b",
        "...\n.../x\n./..",
        "a\\..\\..\\x\n..\\x\nx\\..",
        "/\n//\n\\\\server\\share",
        "\\:\n\\:..\nx:..",
        ".\n.\n./.",
        "数据/文件 1.txt\nüber/straße\n\xF0\x9F\x93\xB7",
        "bad\xFF.txt\nhalf\xE6\x95\n\xC0\xAF",
        "\xED\xA0\x80 surrogate\n\xF4\x90\x80\x80 above\n\xF8\x88\x80\x80\x80 five",
        "nul\0inside\n\0:\n:\0"s,
        "*?\"<>|\n\r\n",
        "clone\napps/a/_manifest\nclone/apps/a/_manifest",
    };
    seeds.push_back(Utf16Le(u"C:\\wide\\path\nabc"));
    // A high and a low surrogate, each alone, and then a proper pair, which is the same character
    // as F0 9F 93 B7 in the UTF-8 seeds.
    seeds.push_back(Utf16Le(u"\xD800 lone\n\xDC00\n\xD83D\xDCF7"));
    // The text begins with a NUL, so without the s suffix the seed would be empty.
    seeds.push_back(Utf16Le(u"\0:nul drive\n"s));
    return seeds;
}

// Writes the header variants first, then the fragments, the archives and the paths. Nothing is
// undone when a step throws: the folders then hold the seeds written up to that point.
void WriteSeeds(const fs::path& root) {
    SeedWriter header({root / "HeaderFuzzer"});
    // Every target that takes a whole backup.
    SeedWriter extract({root / "ExtractFuzzer", root / "ListFuzzer", root / "PlantedFolderFuzzer"});
    SeedWriter path({root / "PathFuzzer"});

    // HeaderFuzzer's mode byte: bit 0 gives a password, bits 1-3 pick the
    // chunk size (0: 1 MiB, 3: 16 bytes, 4: 17 bytes, 5: 512 bytes), bit 4
    // decodes on the reading thread.
    const std::pair<std::uint8_t, const char*> modes[] = {{0x00, "nopw"},
                                                          {0x01, "pw"},
                                                          {0x07, "pw-chunk16"},
                                                          {0x09, "pw-chunk17"},
                                                          {0x0B, "pw-chunk512"},
                                                          {0x11, "pw-serial"},
                                                          {0x1B, "pw-chunk512-serial"}};

    const std::string payload = AppPayload();
    for (const Variant& variant : HeaderVariants()) {
        // Built once and shared, so the seeds of one variant differ only in the mode byte in
        // front.
        const std::string backup = variant.build(payload);
        extract.Add(variant.name + ".ab", backup);
        for (const auto& [mode, name] : modes) {
            // The byte is added by count because mode 0x00 would vanish as a literal. For example
            // 0x0B is 01011 in binary: bit 0 gives the password, bits 1-3 make 5 and so chunks of
            // 512 bytes, and bit 4 is clear; 0x1B is the same with bit 4 set.
            header.Add(variant.name + "." + name + ".ab", std::string(1, char(mode)) + backup);
        }
    }

    // Header fragments.
    const std::string fragments[] = {
        "",
        "ANDROID BACKUP\n",
        "ANDROID BACKUP\n5\n1\n",
        "ANDROID BACKUP\n5\n1\nnone\n",
        "ANDROID BACKUP\n5\n0\nAES-256\n",
        "ANDROID BACKUP\n5\n0\nAES-256\n00\n00\n1\n00\n00\n",
        "MIUI BACKUP\n",
        "MIUI BACKUP\n\n\n\n1\n",
        "ANDROID BACKUP\0\n5\n0\nnone\n"s,
    };
    int index = 0;
    for (const std::string& fragment : fragments) {
        // The number is the fragment's place in the list, so a new fragment put anywhere but at
        // the end renames those after it.
        const std::string name = "fragment-" + std::to_string(index++);
        extract.Add(name + ".ab", fragment);
        // Mode 0x01 stands for a password and chunk size 0. The empty fragment thus gives
        // HeaderFuzzer a single byte, while the backup targets get an empty file.
        header.Add(name + ".pw.ab", "\x01" + fragment);
    }

    // Every tar form, in plain backups (so that the fuzzer edits the tar
    // itself) and a few in compressed or encrypted ones.
    for (const auto& [name, tar] : Tars()) {
        extract.Add(name + ".ab", BuildBackup(Layout(Compression::None), tar));
    }
    for (const auto& [name, tar] : Tars()) {
        // True only for names that begin with "tar-pax"; the hand-made "raw-pax-" archives stay
        // plain. Six archives match, which adds twelve seeds.
        if (name.rfind("tar-pax", 0) == 0) {
            extract.Add(name + ".zlib.ab", BuildBackup(Layout(Compression::Zlib), tar));
            extract.Add(name + ".aes.ab", BuildBackup(Layout(Compression::Gzip, OneRound()), tar));
        }
    }

    index = 0;
    for (const std::string& text : PathSeeds()) {
        path.Add("path-" + std::to_string(index++) + ".txt", text);
    }

    // The middle number is the count in each of the three backup folders, not their sum.
    std::printf("seeds: HeaderFuzzer %d, each backup target %d, PathFuzzer %d\n", header.Count(),
                extract.Count(), path.Count());
}

}  // namespace

// Exits with 2 for a wrong number of arguments and with 1 when a seed is too large or a folder or
// archive cannot be made, so that a calling script can tell the two apart.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        WriteSeeds(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
