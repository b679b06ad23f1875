// Fuzz target: a whole extraction (ABExtractor: Open, then Extract) of
// arbitrary backup bytes into a fresh folder.
//
// Layout, under a scratch folder of this process's own (in TMPDIR):
//   <scratch>/run/backup.ab   the input, rewritten for every input
//   <scratch>/run/out/        the output folder, made before and removed after
//                             every input
// After every input, abort() unless:
//   - <scratch> holds only run/, and run/ only backup.ab and out/ (a write
//     that escaped the output folder by one or two levels shows there);
//   - nothing under out/ is a symbolic link, or anything but a folder or a
//     regular file with a single link;
//   - every path under out/ resolves to a place under out/;
//   - every path the sink is told is free of ".." elements, and every entry
//     started ends (fuzzsupport::CheckingSink);
//   - Open and Extract throw nothing but EngineError, and the totals add up
//     to the outcomes told.
//
// Slow inputs: the PBKDF2 iteration count comes from the header and may be up
// to 2^31 - 1. A password (the seeds' password) is given only when the count is
// at most fuzzsupport::kMaxRounds; other encrypted backups are opened without
// one and stop at the header.
//
// Chunk size: see kChunkSize below; HeaderFuzzer covers the default one.
//
// Extraction options: most inputs run with the defaults of the command line.
// A hash of the input picks, for one input in four each, extraction of folders
// and other entry types, and names taken in the locale's encoding instead of
// UTF-8, so that those paths are covered too and every input still replays
// the same way.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/OutputFolder.h"
#include "platform/FolderAlias.h"

namespace {

namespace fs = std::filesystem;
using fuzzsupport::CheckFailed;

// The payload is read, and inflated, in blocks of at most this size instead of 1 MiB:
// inputs are at most 64 KiB, so they still span several chunks, and a run is
// not spent clearing 1 MiB buffers.
constexpr std::uint32_t kChunkSize = 16 * 1024;

struct Layout {
    fs::path scratch;
    fs::path run;
    fs::path input;
    fs::path out;
    fs::path canonicalOut;  // known once out/ exists
};

const Layout& Folders() {
    static const Layout layout = [] {
        Layout l;
        l.scratch = fuzzsupport::ScratchFolder::Path();
        l.run = l.scratch / "run";
        l.input = l.run / "backup.ab";
        l.out = l.run / "out";
        l.canonicalOut = fuzzsupport::CanonicalOutputFolder(l.out);
        return l;
    }();
    return layout;
}

void CheckOutputTree(const Layout& l) {
    fuzzsupport::ExpectOnly(l.scratch, {"run"});
    fuzzsupport::ExpectOnly(l.run, {"backup.ab", "out"});

    // Nothing was planted: a link or anything else is the run's doing.
    fuzzsupport::CheckOutputTree(l.out, l.canonicalOut,
                                 [](const fs::path&, const struct stat&) { return false; });
}

void Extract(const Layout& l, std::uint32_t hash) {
    PayloadOptions payload;
    payload.chunkSize = kChunkSize;
    payload.maxBlock = kChunkSize;
    ExtractOptions options;
    options.extractFolders = (hash & 3) == 1;
    options.utf8Names = (hash & 12) != 4;
    PasswordProvider passwords;
    if (fuzzsupport::PasswordIsAffordable(l.input)) {
        passwords = fuzzsupport::OneTimePassword();
    }
    FolderAlias alias;
    const std::optional<FPath> outFolder = OutputFolderPath(l.out.string(), alias);
    if (!outFolder) {
        CheckFailed("cannot reach %s", l.out.c_str());
    }
    try {
        ABExtractor backup = ABExtractor::Open(l.input.string(), passwords, payload);
        fuzzsupport::CountingSink sink;
        sink.CheckTotals(backup.Extract(*outFolder, options, sink));
    } catch (const EngineError&) {
        // Not a backup, no password, no archive: nothing to check but the tree.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Layout& l = Folders();
    fuzzsupport::WriteInputFile(l.input, data, size);
    std::error_code error;
    fs::create_directory(l.out, error);
    if (error) {
        CheckFailed("cannot create %s: %s", l.out.c_str(), error.message().c_str());
    }

    Extract(l, fuzzsupport::Fnv1a(data, size));

    CheckOutputTree(l);
    fs::remove_all(l.out, error);
    if (error) {
        CheckFailed("cannot remove %s: %s", l.out.c_str(), error.message().c_str());
    }
    return 0;
}
