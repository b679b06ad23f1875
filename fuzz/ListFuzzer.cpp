// Fuzz target: a whole backup read in memory, through every stream layer,
// with nothing written to disk; the fast counterpart of ExtractFuzzer.
//
// The input is the bytes of a backup, read in place (fuzzsupport::MemoryInput)
// and never copied to a file. A hash of the input picks one of two runs:
//   - three inputs in four are listed (ABExtractor::List): every header is
//     read and every entry's data skipped through the same layers as an
//     extraction, and each entry gets the outcome an extraction would give;
//   - one in four has every entry's data read (ArchiveReader::ReadData, as
//     the entry writer reads it) into nothing, so that the archive formats'
//     own data paths (sparse maps, compressed zip members, cpio and ar
//     bodies) are covered too.
// The same hash picks, for one input in four each, extraction of folders,
// names in the locale's encoding instead of UTF-8, clones left in place, and
// decoding on a thread of its own (the others decode on the reading thread:
// no thread is started and joined per input).
//
// Checked on every input:
//   - Open, List and the reads throw nothing but EngineError;
//   - a listing writes nothing, so no entry fails or is cut short, and every
//     entry started ends (fuzzsupport::CountingSink), with the totals the
//     outcomes told;
//   - every path told is relative and in its one spelling: no leading,
//     doubled or trailing slash (but the one of a folder), no "." or ".."
//     element (an entry's path as read may hold "..", which the entry loop
//     refuses);
//   - every block of data read has its bytes.
//
// Slow inputs: see fuzzsupport::PasswordIsAffordable. Chunk size: as in
// ExtractFuzzer.

#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/ArchiveReader.h"
#include "engine/archive/EntryPath.h"
#include "engine/stream/BackupPayload.h"
#include "platform/ScopedUtf8Locale.h"

namespace {

using fuzzsupport::CheckFailed;

// The payload is read, and inflated, in blocks of at most this size instead
// of 1 MiB: inputs are at most 64 KiB, so they still span several chunks, and
// a run is not spent clearing 1 MiB buffers.
constexpr std::uint32_t kChunkSize = 16 * 1024;

// Past this many entries an input only repeats itself: a data run stops
// there, so that it is not spent on a million empty headers.
constexpr std::int64_t kMaxDataEntries = 4096;

struct Choices {
    bool readData;
    ExtractOptions options;
    PayloadOptions payload;
};

Choices ChoicesOf(std::uint32_t hash) {
    Choices choices{};
    choices.readData = (hash & 3) == 0;
    choices.options.extractFolders = ((hash >> 2) & 3) == 1;
    choices.options.utf8Names = ((hash >> 4) & 3) != 1;
    choices.options.separateClones = ((hash >> 6) & 3) != 1;
    choices.options.writerThreads = 0;
    choices.payload.chunkSize = kChunkSize;
    choices.payload.maxBlock = kChunkSize;
    choices.payload.decodeAhead = ((hash >> 8) & 3) == 1;
    return choices;
}

// A path in its one spelling: relative, its elements joined by single
// slashes, none of them "." (nor "..", unless `parentsAllowed`: an entry's
// path before the entry loop refuses those); a folder ends in one slash.
void CheckSpelling(const FPath& path, EntryType type, bool parentsAllowed = false) {
    std::u16string_view text = path.Text();
    if (text.empty()) {
        return;  // an entry without a path (skipped)
    }
    if (type == EntryType::Folder && text.back() == u'/') {
        text.remove_suffix(1);
    }
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t slash = text.find(u'/', start);
        const std::size_t end = slash == std::u16string_view::npos ? text.size() : slash;
        const std::u16string_view element = text.substr(start, end - start);
        if (element.empty() || element == u"." || (element == u".." && !parentsAllowed)) {
            CheckFailed("entry path \"%s\" is not in its one spelling", path.Utf8().c_str());
        }
        start = end + 1;
    }
}

class ListingSink : public fuzzsupport::CountingSink {
public:
    void EntryEnded(const EntryOutcome& outcome) override {
        CountingSink::EntryEnded(outcome);
        if (outcome.kind == OutcomeKind::Failed || outcome.kind == OutcomeKind::CutShort) {
            CheckFailed("listing \"%s\" ended with kind %d: a listing writes nothing",
                        outcome.name.c_str(), static_cast<int>(outcome.kind));
        }
        CheckSpelling(outcome.path, outcome.type);
        CheckSpelling(outcome.wanted, outcome.type);
    }
};

void List(const std::uint8_t* data, std::size_t size, const Choices& choices,
          const PasswordProvider& passwords) {
    ABExtractor backup = ABExtractor::Open(std::make_unique<fuzzsupport::MemoryInput>(data, size),
                                           passwords, choices.payload);
    ListingSink sink;
    sink.CheckTotals(backup.List(choices.options, sink));
}

// Reads one entry's data to its end, as the entry writer does. The blocks'
// offsets are the library's to give (a damaged sparse map gives them in any
// order, or past the end it tells): the writer puts each at its own offset,
// and needs only its bytes.
void ReadEntryData(ArchiveReader& reader) {
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        std::int64_t offset = 0;
        if (reader.ReadData(block, size, offset) != ArchiveReader::Data::Block) {
            return;
        }
        if (size > 0 && block == nullptr) {
            CheckFailed("a block of %zu bytes at offset %lld without data", size,
                        static_cast<long long>(offset));
        }
    }
}

void ReadData(const std::uint8_t* data, std::size_t size, const Choices& choices,
              const PasswordProvider& passwords) {
    std::unique_ptr<BackupPayload> payload = BackupPayload::Open(
        std::make_unique<fuzzsupport::MemoryInput>(data, size), passwords, choices.payload);
    std::optional<ScopedUtf8Locale> utf8;
    if (choices.options.utf8Names) {
        utf8.emplace();
    }
    ArchiveReader reader(payload->Blocks(), {});
    if (!reader.Open()) {
        CheckFailed("the archive reader stopped without a stop request");
    }
    for (std::int64_t entries = 0; entries < kMaxDataEntries; ++entries) {
        const ArchiveReader::Header header = reader.NextHeader();
        if (header != ArchiveReader::Header::Entry) {
            if (header == ArchiveReader::Header::End) {
                reader.ReadToEnd();
            }
            return;
        }
        struct archive_entry* entry = reader.Entry();
        const EntryType type = EntryTypeOf(entry);
        CheckSpelling(EntryPath(archive_entry_pathname(entry), archive_entry_pathname_w(entry),
                                choices.options.utf8Names),
                      EntryType::File, true);
        if (type == EntryType::HardLink) {
            CheckSpelling(EntryPath(archive_entry_hardlink(entry), archive_entry_hardlink_w(entry),
                                    choices.options.utf8Names),
                          EntryType::File, true);
        }
        ReadEntryData(reader);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Choices choices = ChoicesOf(fuzzsupport::Fnv1a(data, size));
    PasswordProvider passwords;
    if (fuzzsupport::PasswordIsAffordable(data, size)) {
        passwords = fuzzsupport::OneTimePassword();
    }
    try {
        if (choices.readData) {
            ReadData(data, size, choices, passwords);
        } else {
            List(data, size, choices, passwords);
        }
    } catch (const EngineError&) {
        // Not a backup, no password, no archive: nothing more to check.
    }
    return 0;
}
