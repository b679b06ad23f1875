#pragma once

// Everything an extraction leaves behind (counts, reported paths, outcomes,
// the files with their contents and times), for comparing two ways of
// writing the same backup.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct WriterSettings {
    std::size_t writerThreads = 0;
    std::int64_t directWriteFrom = 0;
    bool extractFolders = false;
};

struct ExtractionOutcome {
    std::int64_t count = 0;
    std::int64_t failed = 0;  // failed or cut short
    std::vector<std::string> reported;
    std::vector<std::string> outcomes;  // kind and path of each, in the order told
    std::vector<std::string> tree;
    std::map<std::string, std::string> contents;
    std::map<std::string, std::int64_t> mtimes;
};

// Unpacks a backup of `tarPayload` into a fresh folder with `settings`.
ExtractionOutcome ExtractWith(const std::string& tarPayload, const WriterSettings& settings);

// Expects `actual` to match `expected` in every part; `label` names the run.
void ExpectSameOutcome(const ExtractionOutcome& actual, const ExtractionOutcome& expected,
                       const std::string& label);
