// Backups cut short: inside the header, and anywhere inside the payload.
//
// A cut header never opens. A cut payload opens or not, but every entry that
// lies wholly before the cut is written whole, the entry the cut falls in is
// cut short with the bytes that came kept on disk, nothing after it appears,
// and the run is reported as incomplete. The one cut that cannot be told from a whole archive is a
// plain (uncompressed, unencrypted) tar stream that stops exactly between two entries: tar readers
// accept archives without their end blocks.

#include <stdexcept>
#include <string_view>

#include "FaultScratch.h"
#include "RowName.h"
#include "SameBytes.h"
#include "engine/stream/ZlibStream.h"

namespace faults {
namespace {

// ---------------------------------------------------------------------------
// Cuts inside the header

const std::vector<std::string> kPlainHeaderLines = {"ANDROID BACKUP", "5", "1", "none"};

std::vector<std::string> EncryptedHeaderLines() {
    BackupLayout layout;
    layout.encryption = Encryption{};
    std::vector<std::string> lines;
    const std::string header = BuildHeader(layout);
    for (std::size_t start = 0; start < header.size();) {
        const std::size_t lf = header.find('\n', start);
        lines.push_back(header.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

enum class Cut { MidLine, BeforeLf, AfterLf };

struct HeaderCutCase {
    const char* name;
    bool encrypted;
    int line;  // 0-based; -1 with length 0: an empty file
    Cut cut;
    std::size_t keep = 0;  // MidLine: characters of the line kept; 0 means half
    EngineErrc error;
    int passwordsAsked = 0;
};

void PrintTo(const HeaderCutCase& c, std::ostream* os) {
    *os << c.name;
}

std::string HeaderPrefix(const HeaderCutCase& c) {
    const std::vector<std::string> lines = c.encrypted ? EncryptedHeaderLines() : kPlainHeaderLines;
    std::string prefix;
    for (int i = 0; i < c.line; ++i) {
        prefix += lines[static_cast<std::size_t>(i)] + "\n";
    }
    if (c.line < 0) {
        return prefix;
    }
    const std::string& line = lines[static_cast<std::size_t>(c.line)];
    switch (c.cut) {
        case Cut::MidLine:
            return prefix + line.substr(0, c.keep != 0 ? c.keep : line.size() / 2);
        case Cut::BeforeLf:
            return prefix + line;
        case Cut::AfterLf:
            return prefix + line + "\n";
    }
    return prefix;
}

class HeaderCutTest : public ::testing::TestWithParam<HeaderCutCase> {};

TEST_P(HeaderCutTest, NeverOpensAndAsksForAPasswordAtMostTwice) {
    const HeaderCutCase& c = GetParam();
    Scratch scratch;
    // A wrong password first, then the right one, then none: a cut key line
    // must not keep the extractor asking.
    Options options;
    options.passwords = {"wrong", "secret"};
    const Outcome o = scratch.Extract(HeaderPrefix(c), options);
    EXPECT_FALSE(o.opened) << o;
    EXPECT_EQ(o.openError, c.error) << o;
    EXPECT_EQ(o.passwordsAsked, c.passwordsAsked) << o;
    EXPECT_TRUE(scratch.Tree().empty());
    EXPECT_TRUE(scratch.Escaped().empty());
}

// Lines of the plain header: magic, version, compression "1", "none".
// Lines of the encrypted header: magic, version, "1", "AES-256", user salt,
// checksum salt, rounds "10000", user IV, master key blob (224 hex digits,
// of which the first 192 are read). The passwords given are "wrong", then the
// right one, then none.
INSTANTIATE_TEST_SUITE_P(
    Cuts, HeaderCutTest,
    ::testing::Values(
        HeaderCutCase{"PlainEmptyFile", false, -1, Cut::AfterLf, 0, EngineErrc::NotABackup},
        HeaderCutCase{"PlainMagicHalf", false, 0, Cut::MidLine, 0, EngineErrc::NotABackup},
        HeaderCutCase{"PlainMagic13Bytes", false, 0, Cut::MidLine, 13, EngineErrc::NotABackup},
        HeaderCutCase{"PlainMagicNoLf", false, 0, Cut::BeforeLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"PlainMagicLine", false, 0, Cut::AfterLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"PlainVersionNoLf", false, 1, Cut::BeforeLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"PlainVersionLine", false, 1, Cut::AfterLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"PlainCompressionNoLf", false, 2, Cut::BeforeLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"PlainCompressionLine", false, 2, Cut::AfterLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"PlainEncryptionHalf", false, 3, Cut::MidLine, 0,
                      EngineErrc::UnsupportedEncryption},
        // The header is whole and nothing follows it, which the extraction
        // finds when it looks for the archive: there is none.
        HeaderCutCase{"PlainEncryptionNoLf", false, 3, Cut::BeforeLf, 0, EngineErrc::NoArchive},
        HeaderCutCase{"PlainWholeHeader", false, 3, Cut::AfterLf, 0, EngineErrc::NoArchive},

        HeaderCutCase{"AesMagicHalf", true, 0, Cut::MidLine, 0, EngineErrc::NotABackup},
        HeaderCutCase{"AesVersionLine", true, 1, Cut::AfterLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"AesCompressionLine", true, 2, Cut::AfterLf, 0,
                      EngineErrc::UnsupportedEncryption},
        HeaderCutCase{"AesEncryptionHalf", true, 3, Cut::MidLine, 0,
                      EngineErrc::UnsupportedEncryption},
        // No iteration count: every password is wrong.
        HeaderCutCase{"AesEncryptionNoLf", true, 3, Cut::BeforeLf, 0, EngineErrc::WrongPassword, 3},
        HeaderCutCase{"AesEncryptionLine", true, 3, Cut::AfterLf, 0, EngineErrc::WrongPassword, 3},
        HeaderCutCase{"AesSaltHalf", true, 4, Cut::MidLine, 0, EngineErrc::WrongPassword, 3},
        HeaderCutCase{"AesSaltNoLf", true, 4, Cut::BeforeLf, 0, EngineErrc::WrongPassword, 3},
        HeaderCutCase{"AesSaltLine", true, 4, Cut::AfterLf, 0, EngineErrc::WrongPassword, 3},
        HeaderCutCase{"AesChecksumSaltHalf", true, 5, Cut::MidLine, 0, EngineErrc::WrongPassword,
                      3},
        HeaderCutCase{"AesChecksumSaltLine", true, 5, Cut::AfterLf, 0, EngineErrc::WrongPassword,
                      3},
        // An iteration count but no key blob: the first password ends it.
        HeaderCutCase{"AesRoundsHalf", true, 6, Cut::MidLine, 0, EngineErrc::KeyBlobUnreadable, 1},
        HeaderCutCase{"AesRoundsNoLf", true, 6, Cut::BeforeLf, 0, EngineErrc::KeyBlobUnreadable, 1},
        HeaderCutCase{"AesRoundsLine", true, 6, Cut::AfterLf, 0, EngineErrc::KeyBlobUnreadable, 1},
        HeaderCutCase{"AesIvHalf", true, 7, Cut::MidLine, 0, EngineErrc::KeyBlobUnreadable, 1},
        HeaderCutCase{"AesIvLine", true, 7, Cut::AfterLf, 0, EngineErrc::KeyBlobUnreadable, 1},
        // One cipher block of the blob decrypts to nothing.
        HeaderCutCase{"AesBlob32Digits", true, 8, Cut::MidLine, 32, EngineErrc::KeyBlobUnreadable,
                      1},
        // Three blocks decrypt to 32 bytes: too short for a key, so every
        // password looks wrong.
        HeaderCutCase{"AesBlobHalf", true, 8, Cut::MidLine, 0, EngineErrc::WrongPassword, 3},
        // The key unwraps (with the second password); nothing follows, as above.
        HeaderCutCase{"AesBlob192Digits", true, 8, Cut::MidLine, 192, EngineErrc::NoArchive, 2},
        HeaderCutCase{"AesBlobNoLf", true, 8, Cut::BeforeLf, 0, EngineErrc::NoArchive, 2},
        HeaderCutCase{"AesWholeHeader", true, 8, Cut::AfterLf, 0, EngineErrc::NoArchive, 2}),
    RowName());

// ---------------------------------------------------------------------------
// Cuts inside the payload

struct SampleFile {
    std::string name;
    std::string data;
};

// A small archive with entries of several shapes: text, bytes that do not
// compress, an empty file, data that ends exactly on a block.
const std::vector<SampleFile>& SmallArchiveFiles() {
    static const std::vector<SampleFile> files = {
        {"apps/a/_manifest", Text(300)},
        {"apps/a/f/one.bin", RandomBytes(5000)},
        {"apps/a/f/empty", ""},
        {"shared/0/two.txt", Text(20000, 5)},
        {"shared/0/block.bin", RandomBytes(1024, 3)},
        {"shared/0/three", RandomBytes(700, 9)},
    };
    return files;
}

std::string SmallArchive() {
    std::vector<TarEntry> entries;
    for (const SampleFile& file : SmallArchiveFiles()) {
        entries.push_back(TarEntry::File(file.name, file.data));
    }
    return BuildTar(TarFormat::Pax, entries);
}

enum class Kind { Plain, Zlib, Gzip, ZlibAes, PlainAes };

struct PayloadKind {
    const char* name;
    Kind kind;
};

void PrintTo(const PayloadKind& k, std::ostream* os) {
    *os << k.name;
}

BackupLayout LayoutFor(Kind kind) {
    BackupLayout layout;
    layout.compression = kind == Kind::Plain || kind == Kind::PlainAes ? Compression::None
                         : kind == Kind::Gzip                          ? Compression::Gzip
                                                                       : Compression::Zlib;
    if (kind == Kind::ZlibAes || kind == Kind::PlainAes) {
        layout.encryption = Encryption{};
    }
    return layout;
}

// How much of the plain archive stream the first `cut` payload bytes carry.
std::size_t Recoverable(Kind kind, const BackupLayout& layout, const std::string& tar,
                        const std::string& payload, std::size_t cut) {
    switch (kind) {
        case Kind::Plain:
            return cut;
        case Kind::Zlib:
        case Kind::Gzip:
            return InflatablePrefix(payload, cut);
        case Kind::ZlibAes: {
            const std::string packed = DecryptablePrefix(*layout.encryption, payload, cut);
            return InflatablePrefix(packed, packed.size());
        }
        case Kind::PlainAes:
            return std::min(DecryptablePrefix(*layout.encryption, payload, cut).size(), tar.size());
    }
    return 0;
}

// How many of the bytes a cut stream carries the inflater may keep back: zlib
// gives every byte it can decode, igzip stops one short of that.
std::size_t HeldBack(Kind kind) {
    const bool inflated = kind != Kind::Plain && kind != Kind::PlainAes;
    return inflated && std::string(ZlibStream::InflaterName()) == "isa-l" ? 1 : 0;
}

// Cut points: for a plain stream, every structural place of every entry and
// of the end blocks; for an encoded one, 24 evenly spaced offsets plus the
// last few bytes.
std::vector<std::size_t> CutPoints(Kind kind, const std::string& tar, const std::string& payload) {
    std::vector<std::size_t> cuts;
    if (kind == Kind::Plain) {
        for (const Span& s : EntrySpans(tar)) {
            for (const std::size_t at :
                 {s.start, s.start + 100, s.dataStart - 1, s.dataStart,
                  (s.dataStart + s.dataEnd) / 2, s.dataEnd, s.end - 1, s.end}) {
                cuts.push_back(at);
            }
        }
        const std::size_t last = EntrySpans(tar).back().end;
        for (const std::size_t at : {last + 256, last + 512, last + 700, tar.size() - 1}) {
            cuts.push_back(at);
        }
    } else {
        for (std::size_t i = 0; i < 24; ++i) {
            cuts.push_back(payload.size() * i / 24);
        }
        for (const std::size_t back : {17u, 16u, 5u, 1u}) {
            cuts.push_back(payload.size() - back);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

class PayloadCutTest : public ::testing::TestWithParam<PayloadKind> {};

TEST_P(PayloadCutTest, WholeEntriesBeforeTheCutAreWrittenAndTheCutIsReported) {
    const Kind kind = GetParam().kind;
    const BackupLayout layout = LayoutFor(kind);
    const std::string tar = SmallArchive();
    const std::string backup = BuildBackup(layout, tar);
    const std::size_t headerSize = BuildHeader(layout).size();
    const std::string payload = backup.substr(headerSize);
    const std::vector<Span> spans = EntrySpans(tar);
    const std::vector<SampleFile>& files = SmallArchiveFiles();
    ASSERT_EQ(spans.size(), files.size());

    for (const std::size_t cut : CutPoints(kind, tar, payload)) {
        const std::size_t recoverable = Recoverable(kind, layout, tar, payload, cut);
        std::size_t whole = 0;
        while (whole < spans.size() && spans[whole].end <= recoverable) {
            ++whole;
        }
        SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(payload.size()) +
                     " payload bytes; " + std::to_string(recoverable) +
                     " archive bytes recoverable, " + std::to_string(whole) + " entries whole");

        Scratch scratch;
        const Outcome o = scratch.Extract(backup.substr(0, headerSize + cut));
        EXPECT_TRUE(o.opened || whole == 0) << o;
        EXPECT_EQ(o.totals.written, o.opened ? static_cast<std::int64_t>(whole) : 0) << o;
        EXPECT_EQ(o.totals.failed, 0) << o;
        // The entry the cut falls in has begun when its header came whole.
        const bool begun = whole < spans.size() && spans[whole].dataStart <= recoverable;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto path = scratch.out / files[i].name;
            const EntryOutcome* entry = o.Of(files[i].name);
            if (i < whole) {
                EXPECT_TRUE(SameBytes(ReadFile(path), files[i].data)) << files[i].name;
                ASSERT_NE(entry, nullptr) << files[i].name;
                EXPECT_EQ(entry->kind, OutcomeKind::Written) << files[i].name;
            } else if (i == whole && begun) {
                // Cut short, never written nor failed, with every byte of its
                // data that the cut payload carries on disk.
                ASSERT_NE(entry, nullptr) << files[i].name << "\n" << o;
                EXPECT_EQ(entry->kind, OutcomeKind::CutShort) << o;
                EXPECT_EQ(entry->cut, kind == Kind::Plain ? CutReason::ArchiveDamaged
                                                          : CutReason::PayloadDamaged)
                    << o;
                const std::size_t came =
                    std::min(recoverable, spans[i].dataEnd) - spans[i].dataStart;
                const std::string kept = ReadFile(path);
                EXPECT_TRUE(SameBytes(kept, files[i].data.substr(0, kept.size()))) << files[i].name;
                EXPECT_LE(kept.size(), came) << files[i].name;
                EXPECT_GE(kept.size() + HeldBack(kind), came)
                    << files[i].name << ": " << came << " bytes came";
            } else {
                EXPECT_FALSE(std::filesystem::exists(path)) << files[i].name;
                EXPECT_EQ(entry, nullptr) << files[i].name;
            }
        }
        // A plain tar stream cut between two entries lacks only its end marker.
        const bool plainBoundary =
            kind == Kind::Plain && whole > 0 && recoverable == spans[whole - 1].end;
        if (whole < files.size()) {
            EXPECT_TRUE(o.Flagged()) << "a cut archive was reported as whole\n" << o;
            if (o.opened) {
                EXPECT_EQ(o.totals.cutShort, begun ? 1 : 0) << o;
                EXPECT_EQ(o.totals.end, plainBoundary         ? EndReason::NoEndMarker
                                        : kind == Kind::Plain ? EndReason::ArchiveDamaged
                                                              : EndReason::PayloadDamaged)
                    << o;
            } else {
                // Nothing at all after the header is no archive, whatever the layers.
                EXPECT_EQ(o.openError, kind == Kind::Plain || cut == 0 ? EngineErrc::NoArchive
                                                                       : EngineErrc::PayloadDamaged)
                    << o;
            }
        }
        EXPECT_TRUE(scratch.Escaped().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Payloads, PayloadCutTest,
                         ::testing::Values(PayloadKind{"Plain", Kind::Plain},
                                           PayloadKind{"Zlib", Kind::Zlib},
                                           PayloadKind{"Gzip", Kind::Gzip},
                                           PayloadKind{"ZlibAes", Kind::ZlibAes},
                                           PayloadKind{"PlainAes", Kind::PlainAes}),
                         RowName());

// A stream that stops exactly between two entries: for a compressed payload,
// one flushed there and never finished (as a writer that died would leave
// it). Entries before the stop are whole; the stop is flagged: as compressed
// data that ends early, or in a plain tar stream as an archive without its
// end marker.
struct BoundaryCase {
    const char* name;
    Kind kind;
    EndReason end;
    const char* detail;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryBoundaryCutTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(EntryBoundaryCutTest, EntriesBeforeTheStopAreWholeAndTheStopIsFlagged) {
    const BoundaryCase& c = GetParam();
    const BackupLayout layout = LayoutFor(c.kind);
    const std::string tar = SmallArchive();
    const std::vector<Span> spans = EntrySpans(tar);
    const std::vector<SampleFile>& files = SmallArchiveFiles();
    for (std::size_t stop = 1; stop <= spans.size(); ++stop) {
        SCOPED_TRACE("stream stops after entry " + std::to_string(stop));
        const std::string prefix = tar.substr(0, spans[stop - 1].end);
        std::string payload = layout.compression == Compression::None
                                  ? prefix
                                  : DeflateUnfinished(prefix, layout.compression);
        ASSERT_EQ(layout.compression == Compression::None
                      ? prefix.size()
                      : InflatablePrefix(payload, payload.size()),
                  prefix.size());
        if (layout.encryption) {
            payload = EncryptPayload(*layout.encryption, payload);
        }
        Scratch scratch;
        const Outcome o = scratch.Extract(BuildHeader(layout) + payload);
        ASSERT_TRUE(o.opened) << o;
        EXPECT_EQ(o.totals.written, static_cast<std::int64_t>(stop)) << o;
        EXPECT_EQ(o.totals.NotWritten(), 0) << o;
        EXPECT_TRUE(o.Flagged()) << o;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto path = scratch.out / files[i].name;
            if (i < stop) {
                EXPECT_TRUE(SameBytes(ReadFile(path), files[i].data)) << files[i].name;
            } else {
                EXPECT_FALSE(std::filesystem::exists(path)) << files[i].name;
            }
        }
        EXPECT_EQ(o.totals.end, c.end) << o;
        EXPECT_NE(o.totals.endDetail.find(c.detail), std::string::npos) << o;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, EntryBoundaryCutTest,
    ::testing::Values(BoundaryCase{"Plain", Kind::Plain, EndReason::NoEndMarker, "end marker"},
                      BoundaryCase{"Zlib", Kind::Zlib, EndReason::PayloadDamaged, "ends early"},
                      BoundaryCase{"Gzip", Kind::Gzip, EndReason::PayloadDamaged, "ends early"},
                      BoundaryCase{"ZlibAes", Kind::ZlibAes, EndReason::PayloadDamaged,
                                   "ends early"}),
    RowName());

}  // namespace
}  // namespace faults
