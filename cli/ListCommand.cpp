// dravik list: the entries extract would write, with their sizes; nothing
// is written.

#include <cstdio>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/OpenBackup.h"
#include "cli/OpenFailure.h"
#include "engine/archive/OutcomeText.h"

namespace {

class ListReport : public ExtractSink {
public:
    void EntryStarted(const FPath& path, std::int64_t size) override {
        std::printf("%s\t%lld\n", path.Utf8().c_str(), static_cast<long long>(size));
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        if (outcome.kind == OutcomeKind::Skipped) {
            if (const std::string line = DescribeOutcome(outcome, DravikText()); !line.empty()) {
                std::fflush(stdout);
                Fail(line);
            }
        }
    }
};

}  // namespace

int RunList(const CommandOptions& options) {
    int status = kExitOk;
    std::optional<ABExtractor> backup = OpenForReading(options, status);
    if (!backup) {
        return status;
    }
    ListReport report;
    ExtractTotals totals;
    try {
        totals = backup->List(ReadingOptions(options), report);
    } catch (const EngineError& error) {
        Fail(DescribeOpenFailure(error, options.backup));
        return kExitNotOpened;
    }
    std::fflush(stdout);
    if (const std::string end = DescribeEnd(totals, options.backup, DravikText()); !end.empty()) {
        Fail(end);
        return kExitIncomplete;
    }
    return kExitOk;
}
