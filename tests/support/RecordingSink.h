#pragma once

// An ExtractSink that keeps everything it is told, for tests.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive/ExtractSink.h"

class RecordingSink : public ExtractSink {
public:
    void EntryStarting(const EntryInfo& entry) override { started.push_back(entry.path.Utf8()); }
    void EntryEnded(const EntryOutcome& outcome) override { outcomes.push_back(outcome); }
    void CloneFound(const FPath&) override { ++clonesFound; }
    void Progress(std::int64_t position, const ExtractTotals&) override {
        positions.push_back(position);
    }

    // The outcome of the entry whose path (or, without one, name) is `key`;
    // the last one when there are several.
    const EntryOutcome* Find(const std::string& key) const {
        const auto found = std::find_if(outcomes.rbegin(), outcomes.rend(), [&](const auto& o) {
            return o.path.empty() ? o.name == key : o.path.Utf8() == key;
        });
        return found == outcomes.rend() ? nullptr : &*found;
    }

    // One word a kind, in the order told: "written a", "skipped b", ...
    std::vector<std::string> Summary() const {
        std::vector<std::string> lines;
        for (const EntryOutcome& o : outcomes) {
            static const char* const kKinds[] = {"written", "renamed", "cut", "failed", "skipped"};
            lines.push_back(std::string(kKinds[static_cast<int>(o.kind)]) + " " +
                            (o.path.empty() ? o.name : o.path.Utf8()));
        }
        return lines;
    }

    std::vector<std::string> started;
    std::vector<EntryOutcome> outcomes;
    int clonesFound = 0;
    std::vector<std::int64_t> positions;
};
