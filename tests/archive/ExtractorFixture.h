#pragma once

// An ABExtractor over a backup built in memory, unpacking into a fresh
// folder, with everything it tells recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "BackupBuilder.h"
#include "RecordingSink.h"
#include "TarBuilder.h"
#include "TestFiles.h"
#include "engine/archive/ABExtractor.h"

// What a person waiting on Cancel reads as at once. Unloaded, a stop takes a
// few tens of milliseconds; the margin is for a machine busy with other
// builds (a 200 ms limit was seen missed at 426 ms there, and under Wine).
inline constexpr auto kPromptly = std::chrono::seconds(1);

class ExtractorFixture : public ::testing::Test {
protected:
    ExtractorFixture() { std::filesystem::create_directories(out); }

    // Writes the backup and opens it; false when it was refused (the reason
    // in `openError`).
    bool OpenBackup(const std::string& payload, const BackupLayout& layout = BackupLayout()) {
        const auto path = dir / "backup.ab";
        WriteFile(path, BuildBackup(layout, payload));
        try {
            backup.emplace(ABExtractor::Open(path.string(), passwords, payloadOptions));
            return true;
        } catch (const EngineError& error) {
            openError = error.Code();
            return false;
        }
    }

    bool OpenTar(const std::vector<TarEntry>& entries, TarFormat format = TarFormat::Pax) {
        return OpenBackup(BuildTar(format, entries));
    }

    // Unpacks into `out`; returns the files written. `reported` holds every
    // path told before its write.
    std::int64_t Extract() {
        totals = backup->Extract(OutFolder(), options, sink, stop.get_token());
        reported = sink.started;
        return totals.written;
    }

    FPath OutFolder() const { return FPath::FromUtf8(out.string()); }

    // Every path under `out`, relative, "/"-separated, folders with a trailing "/".
    std::vector<std::string> Tree() const { return ListTree(out); }

    TempFolder dir;
    std::filesystem::path out = dir / "out";
    PasswordProvider passwords;
    PayloadOptions payloadOptions;
    ExtractOptions options;
    std::stop_source stop;
    std::optional<ABExtractor> backup;
    std::optional<EngineErrc> openError;
    RecordingSink sink;
    ExtractTotals totals;
    std::vector<std::string> reported;
};
