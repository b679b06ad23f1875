#pragma once

// Helpers shared by the fuzz targets: a scratch folder per process, input
// files, the one-time password provider, the guard against slow key
// derivations and a silent sink that checks what an extraction tells.

#include <stdlib.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "engine/archive/ExtractSink.h"
#include "engine/stream/BackupInfo.h"
#include "engine/stream/KeyUnwrap.h"

namespace fuzzsupport {

// The password of every encrypted seed (the test-support builder's default).
inline constexpr const char* kPassword = "secret";

// A password is given only to backups whose PBKDF2 iteration count is at most
// this: a header may ask for up to 2^31 - 1 rounds, which would take minutes
// per input. The seeds use 1 round.
inline constexpr long kMaxRounds = 1000;

// Reports a broken property and aborts, which libFuzzer records as a crash.
[[noreturn]] inline void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Fail(const char* format, ...) {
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
            Fail("cannot create a scratch folder from %s", pattern.c_str());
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
        Fail("cannot write the input file %s", path.c_str());
    }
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
inline bool PasswordIsAffordable(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input.is_open()) {
        Fail("cannot open the input file %s", path.c_str());
    }
    const BackupInfo info = InspectBackup(input);
    return !info.rounds || *info.rounds <= kMaxRounds;
}

// The totals in one line, for failure messages.
inline std::string TotalsText(const ExtractTotals& totals) {
    return std::to_string(totals.written) + " written, " + std::to_string(totals.renamed) +
           " renamed, " + std::to_string(totals.cutShort) + " cut short, " +
           std::to_string(totals.failed) + " failed, " + std::to_string(totals.skipped) +
           " skipped, " + std::to_string(totals.foldersLeft) + " folders left";
}

// A sink that tells nothing, checking what it is told: no path an entry is
// started or ends under has a ".." element, and every entry that was started
// ends.
class CheckingSink : public ExtractSink {
public:
    void EntryStarted(const FPath& path, std::int64_t) override {
        Check(path);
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
            Fail("%lld entries started, %lld ended", static_cast<long long>(started),
                 static_cast<long long>(ended));
        }
    }

private:
    static void Check(const FPath& path) {
        if (path.HasParentElement()) {
            Fail("entry path %s has a \"..\" element", path.Utf8().c_str());
        }
    }
    std::int64_t started = 0;
    std::int64_t ended = 0;
};

}  // namespace fuzzsupport
