#pragma once

// Helpers shared by the fuzz targets: a scratch folder per process, input
// files and in-memory inputs, the one-time password provider, the guard
// against slow key derivations, a hash of the input for picking options, and
// silent sinks that check what an extraction tells.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <system_error>

#include "engine/EngineError.h"
#include "engine/archive/ExtractSink.h"
#include "engine/stream/BackupHeader.h"
#include "engine/stream/KeyUnwrap.h"

namespace fuzzsupport {

// The password of every encrypted seed (the test-support builder's default).
inline constexpr const char* kPassword = "secret";

// A password is given only to backups whose PBKDF2 iteration count is at most
// this: a header may ask for up to 2^31 - 1 rounds, which would take minutes
// per input. The seeds use 1 round.
inline constexpr long kMaxRounds = 1000;

// Reports a broken property and aborts, which libFuzzer records as a crash.
[[noreturn]] inline void CheckFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void CheckFailed(const char* format, ...) {
    std::fputs("fuzz check failed: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

// A folder of this process's own under the temporary folder (TMPDIR), made on
// first use and removed when the process exits normally.
class ScratchFolder {
public:
    static const std::filesystem::path& Path() {
        static ScratchFolder folder;
        return folder.path;
    }

private:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dravik-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            CheckFailed("cannot create a scratch folder from %s", pattern.c_str());
        }
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::filesystem::path path;
};

// Replaces the file at `path` with `size` bytes from `data`.
inline void WriteInputFile(const std::filesystem::path& path, const std::uint8_t* data,
                           std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    file.close();
    if (!file) {
        CheckFailed("cannot write the input file %s", path.c_str());
    }
}

// Aborts unless every name in `folder` is one of `names`: a write that
// escaped an output folder shows beside it.
inline void ExpectOnly(const std::filesystem::path& folder, const std::set<std::string>& names) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (names.count(name) == 0) {
            CheckFailed("%s appeared beside the output folder", it->path().c_str());
        }
    }
    if (error) {
        CheckFailed("cannot list %s: %s", folder.c_str(), error.message().c_str());
    }
}

// Where the output folder `out` is once resolved: made (with the folders
// above it), resolved, and removed again, so that every input starts without
// it. Fails when it cannot be made.
inline std::filesystem::path CanonicalOutputFolder(const std::filesystem::path& out) {
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        CheckFailed("cannot create %s: %s", out.c_str(), error.message().c_str());
    }
    std::filesystem::path canonical = std::filesystem::canonical(out);
    std::filesystem::remove(out);
    return canonical;
}

// Whether `path` is `folder` or under it, element by element.
inline bool IsUnder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto [folderEnd, pathAt] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

// Walks the output folder `out` (resolved: `canonicalOut`) after an input and
// fails unless everything in it is a folder or a regular file with one link
// that resolves to a place under it. `planted` is asked first about every
// symbolic link and anything else that is no folder or regular file: true
// lets it stand (it was put there before the run), false fails the check.
template <typename Planted>
void CheckOutputTree(const std::filesystem::path& out, const std::filesystem::path& canonicalOut,
                     Planted&& planted) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(out, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            CheckFailed("cannot lstat %s", path.c_str());
        }
        const bool plain = S_ISDIR(info.st_mode) || S_ISREG(info.st_mode);
        if (!plain) {
            if (!planted(path, info)) {
                CheckFailed(
                    "%s is neither a folder nor a regular file (mode %o) and was not planted",
                    path.c_str(), static_cast<unsigned>(info.st_mode));
            }
            continue;
        }
        if (S_ISREG(info.st_mode) && info.st_nlink != 1) {
            CheckFailed("%s has %lu links", path.c_str(),
                        static_cast<unsigned long>(info.st_nlink));
        }
        std::error_code canonicalError;
        const std::filesystem::path resolved = std::filesystem::canonical(path, canonicalError);
        if (canonicalError || !IsUnder(resolved, canonicalOut)) {
            CheckFailed("%s resolves to %s, outside %s", path.c_str(), resolved.c_str(),
                        canonicalOut.c_str());
        }
    }
    if (error) {
        CheckFailed("cannot walk %s: %s", out.c_str(), error.message().c_str());
    }
}

// An input read in place, as a stream: the in-memory targets open backups
// through it without a copy or a file.
class MemoryInput : public std::istream {
public:
    MemoryInput(const std::uint8_t* data, std::size_t size) : std::istream(&buffer) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        buffer.Set(begin, begin + size);
    }

private:
    struct Buffer : std::streambuf {
        void Set(char* begin, char* end) { setg(begin, begin, end); }
    };
    Buffer buffer;
};

// FNV-1a over the input: the targets pick options from it, so that every
// input replays the same way. Kept out of line and out of the coverage and
// address instrumentation: a comparison traced and a shadow byte checked for
// every byte of every input are a run's time spent on nothing the fuzzer
// could learn from.
#if defined(__clang__)
__attribute__((noinline, no_sanitize("coverage", "address")))
#endif
inline std::uint32_t
Fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return hash;
}

// Gives kPassword once, then nothing, so a wrong password ends the attempt.
inline PasswordProvider OneTimePassword() {
    auto given = std::make_shared<bool>(false);
    return [given]() -> std::string {
        if (*given) {
            return {};
        }
        *given = true;
        return kPassword;
    };
}

// Whether the backup at `path` may be given a password without risking a slow
// key derivation. The header is read as `dravik info` reads it, without a
// password: the iteration count of an AES-256 backup is taken from its key
// lines exactly as the key unwrapping takes it. Backups that are not encrypted
// need no password, so any answer will do for them.
inline bool PasswordIsAffordable(std::istream& input) {
    try {
        const BackupHeader header = ReadBackupHeader(input);
        return !header.rounds || *header.rounds <= kMaxRounds;
    } catch (const EngineError&) {
        return true;  // no key lines: nothing to derive
    }
}

inline bool PasswordIsAffordable(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input.is_open()) {
        CheckFailed("cannot open the input file %s", path.c_str());
    }
    return PasswordIsAffordable(static_cast<std::istream&>(input));
}

inline bool PasswordIsAffordable(const std::uint8_t* data, std::size_t size) {
    MemoryInput input(data, size);
    return PasswordIsAffordable(static_cast<std::istream&>(input));
}

// The totals in one line, for failure messages.
inline std::string TotalsText(const ExtractTotals& totals) {
    return std::to_string(totals.written) + " written, " + std::to_string(totals.renamed) +
           " renamed, " + std::to_string(totals.cutShort) + " cut short, " +
           std::to_string(totals.failed) + " failed, " + std::to_string(totals.skipped) +
           " skipped, " + std::to_string(totals.kept) + " kept, " +
           std::to_string(totals.foldersLeft) + " folders left, " +
           std::to_string(totals.filtered) + " filtered";
}

// A sink that tells nothing, checking what it is told: no path an entry is
// started or ends under has a ".." element, and every entry that was started
// ends.
class CheckingSink : public ExtractSink {
public:
    void EntryStarting(const EntryInfo& entry) override {
        Check(entry.path);
        ++started;
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        Check(outcome.path);
        Check(outcome.wanted);
        if (outcome.kind != OutcomeKind::Skipped) {
            ++ended;
        }
    }
    // After the run: the counts of started and ended entries agree.
    void Finish() const {
        if (started != ended) {
            CheckFailed("%lld entries started, %lld ended", static_cast<long long>(started),
                        static_cast<long long>(ended));
        }
    }

private:
    static void Check(const FPath& path) {
        if (path.HasParentElement()) {
            CheckFailed("entry path %s has a \"..\" element", path.Utf8().c_str());
        }
    }
    std::int64_t started = 0;
    std::int64_t ended = 0;
};

// A CheckingSink that also counts the outcomes told, to hold them against
// the totals of the run (CheckTotals).
class CountingSink : public CheckingSink {
public:
    void EntryEnded(const EntryOutcome& outcome) override {
        CheckingSink::EntryEnded(outcome);
        switch (outcome.kind) {
            case OutcomeKind::Renamed:
                ++counted.renamed;
                [[fallthrough]];
            case OutcomeKind::Written:
                ++counted.written;
                break;
            case OutcomeKind::CutShort:
                ++counted.cutShort;
                break;
            case OutcomeKind::Failed:
                ++counted.failed;
                break;
            case OutcomeKind::Skipped:
                ++(outcome.skip == SkipReason::Folder         ? counted.foldersLeft
                   : outcome.skip == SkipReason::Filtered     ? counted.filtered
                   : outcome.skip == SkipReason::ExistingKept ? counted.kept
                                                              : counted.skipped);
                break;
        }
    }

    // After the run: every entry ended, and the totals are the outcomes told.
    void CheckTotals(const ExtractTotals& totals) const {
        Finish();
        if (totals.written != counted.written || totals.renamed != counted.renamed ||
            totals.cutShort != counted.cutShort || totals.failed != counted.failed ||
            totals.skipped != counted.skipped || totals.foldersLeft != counted.foldersLeft ||
            totals.kept != counted.kept || totals.filtered != counted.filtered) {
            CheckFailed("the totals (%s) are not the outcomes told (%s)",
                        TotalsText(totals).c_str(), TotalsText(counted).c_str());
        }
    }

    ExtractTotals counted;
};

}  // namespace fuzzsupport
