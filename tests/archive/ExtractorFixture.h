#pragma once

// An ABExtractor over a backup built in memory, unpacking into a fresh
// folder, with its diagnostics captured.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BackupBuilder.h"
#include "CapturedStream.h"
#include "TarBuilder.h"
#include "TestFiles.h"
#include "engine/archive/ABExtractor.h"

class ExtractorFixture : public ::testing::Test {
protected:
    ExtractorFixture() {
        extractor.diagnostics.SetStream(output.File());
        std::filesystem::create_directories(out);
    }

    // Writes the backup and opens it; false when the extractor refused it.
    bool OpenBackup(const std::string& payload, const BackupLayout& layout = BackupLayout()) {
        const auto path = dir / "backup.ab";
        WriteFile(path, BuildBackup(layout, payload));
        extractor.input.open(path, std::ios::binary);
        return extractor.OpenBackup();
    }

    bool OpenTar(const std::vector<TarEntry>& entries, TarFormat format = TarFormat::Pax) {
        return OpenBackup(BuildTar(format, entries));
    }

    // Unpacks into `out`, collecting every reported path.
    std::int64_t Extract() {
        return extractor.Extract(OutDir(),
                                 [this](const FPath& path) { reported.push_back(path.Utf8()); });
    }

    FPath OutDir() const { return FPath::FromUtf8(out.string()); }

    // Every path under `out`, relative, "/"-separated, folders with a trailing "/".
    std::vector<std::string> Tree() const { return ListTree(out); }

    TempDir dir;
    std::filesystem::path out = dir / "out";
    CapturedStream output;
    ABExtractor extractor;
    std::vector<std::string> reported;
};
