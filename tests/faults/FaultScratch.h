#pragma once

// Support for the fault tables: one extraction per row, each in a scratch
// folder of its own, laid out so that a write that leaves the output folder
// can be seen:
//
//   <scratch>/backup.ab          the backup of the row
//   <scratch>/nest/deep/out/     the output folder, three levels down, so a
//                                name that climbs out with ".." still lands
//                                inside <scratch>
//
// Anything in <scratch> other than these is a write that escaped.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BackupBuilder.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/EngineError.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/EntryOutcome.h"
#include "engine/archive/ExtractTotals.h"

// Names of the engine's enumerations in test messages.
void PrintTo(EngineErrc code, std::ostream* os);
void PrintTo(OutcomeKind kind, std::ostream* os);
void PrintTo(EndReason reason, std::ostream* os);
void PrintTo(CutReason reason, std::ostream* os);
void PrintTo(SkipReason reason, std::ostream* os);

namespace faults {

// U+FFFD, the replacement character, in UTF-8.
inline const std::string kFffd = "\xef\xbf\xbd";

struct Options {
    // Handed out in order, one per request, then empty ones.
    std::vector<std::string> passwords = {"secret"};
    bool extractFolders = false;
    std::uint32_t chunkSize = 0;  // 0: the payload's own
};

struct Outcome {
    // The backup opened and an archive was found at the start of its payload.
    bool opened = false;
    // Why not: the code of the EngineError that Open or Extract threw.
    std::optional<EngineErrc> openError;
    std::string openDetail;              // that error's words
    std::optional<BackupHeader> header;  // what the header said, once opened
    ExtractTotals totals;
    std::vector<EntryOutcome> outcomes;  // in the order they were told
    std::vector<std::string> reported;   // paths told as started
    int passwordsAsked = 0;

    // Whether a caller learns that something went wrong (the command's
    // non-zero exit statuses).
    bool Flagged() const { return !opened || !totals.Whole(); }
    // The outcome of the entry with this name as the archive gives it; null
    // when none was told.
    const EntryOutcome* Of(const std::string& name) const;
    // Every kind told, in order.
    std::vector<OutcomeKind> Kinds() const;
    // English lines for failure messages.
    std::string Text() const;
};

// For failure messages.
std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

// Opens the backup at `backup` and unpacks it into `outFolder` (an existing
// folder), collecting what the engine told.
Outcome ExtractFile(const std::filesystem::path& backup, const std::filesystem::path& outFolder,
                    const Options& options = {});

class Scratch {
public:
    Scratch();

    // Writes `backup`, opens it and unpacks it into the output folder.
    Outcome Extract(const std::string& backup, const Options& options = {});
    // The same, into another folder (which is not created).
    Outcome ExtractInto(const std::filesystem::path& outFolder, const std::string& backup,
                        const Options& options = {});

    // Every path under the output folder, relative, folders with a trailing "/".
    std::vector<std::string> Tree() const;
    // Paths in the scratch folder outside the output folder and its parents.
    std::vector<std::string> Escaped() const;
    // Symbolic links anywhere under the scratch folder.
    std::vector<std::string> Symlinks() const;

    const std::filesystem::path& Root() const { return dir.Path(); }

    TempFolder dir;
    std::filesystem::path backup = dir / "backup.ab";
    std::filesystem::path out = dir / "nest/deep/out";
};

// Test data: bytes that do not compress, and text that compresses well.
std::string Text(std::size_t size, unsigned seed = 1);

// Where each real entry of a tar stream lies: from its first header block
// (pax and GNU long-name headers included) to the end of its padded data.
struct Span {
    std::size_t start = 0;
    std::size_t dataStart = 0;
    std::size_t dataEnd = 0;
    std::size_t end = 0;
};
std::vector<Span> EntrySpans(const std::string& tar);

// How many leading bytes of the plain archive stream an inflater recovers
// from the first `length` bytes of a zlib or gzip stream.
std::size_t InflatablePrefix(const std::string& packed, std::size_t length);
// The plaintext an AES-256-CBC decryption yields from the first `length`
// bytes of a ciphertext before its final step (the last whole block of an
// aligned prefix held back).
std::string DecryptablePrefix(const Encryption& enc, const std::string& cipher, std::size_t length);

// Runs `body` in a forked child and returns its exit status and the text it
// returned. The child never comes back into the test framework; an exception
// in it gives status 3 with the message as text.
struct ChildResult {
    int status = -1;
    std::string text;
};
ChildResult RunInChild(const std::function<std::string()>& body);

// A zlib or gzip stream flushed after `data` and never finished, as a writer
// that died would leave it.
std::string DeflateUnfinished(const std::string& data, Compression kind);

}  // namespace faults
