// dravik extract: unpacks a backup into a folder.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/OpenBackup.h"
#include "cli/OpenFailure.h"
#include "cli/ProgressBar.h"
#include "cli/SignalStop.h"
#include "engine/archive/OutcomeText.h"
#include "engine/archive/OutputFolder.h"

namespace {

bool PrepareOutDir(const std::string& outDir) {
    std::error_code error;
    const std::filesystem::path path(outDir);
    if (std::filesystem::is_directory(path, error)) {
        return true;
    }
    if (std::filesystem::exists(path, error)) {
        Fail(outDir + " exists and is not a folder");
        return false;
    }
    if (!std::filesystem::create_directories(path, error) && error) {
        Fail("cannot create " + outDir + ": " + error.message());
        return false;
    }
    return true;
}

std::int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// The names written go to standard output; what was not written, and why,
// to standard error.
class ExtractReport : public ExtractSink {
public:
    ExtractReport(ProgressBar& bar, const CommandOptions& options) : bar(bar), options(options) {}

    void EntryStarted(const FPath& path, std::int64_t) override {
        if (!options.quiet) {
            bar.Clear();
            std::printf("%s\n", path.Utf8().c_str());
        }
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        const std::string line = DescribeOutcome(outcome, DravikText());
        if (!line.empty() && !(options.quiet && outcome.IsWritten())) {
            bar.Clear();
            std::fflush(stdout);
            Fail(line);
        }
    }
    void CloneFound() override {
        if (options.verbose) {
            bar.Clear();
            Fail("a second copy of the first app begins: it goes under clone/");
        }
    }
    void Progress(std::int64_t position, const ExtractTotals& sofar) override {
        bar.Update(position, sofar.written);
    }

private:
    ProgressBar& bar;
    const CommandOptions& options;
};

int FinishedStatus(const ExtractTotals& totals, const CommandOptions& options, int signal) {
    const bool whole = totals.Whole();
    if (!whole || totals.skipped > 0 || totals.renamed > 0) {
        Fail(DescribeTotals(totals, DravikText()));
    }
    if (const std::string end = DescribeEnd(totals, options.backup, DravikText()); !end.empty()) {
        Fail(end);
    }
    if (signal != 0) {
        return 128 + signal;
    }
    return whole ? kExitOk : kExitIncomplete;
}

}  // namespace

int RunExtract(const CommandOptions& options) {
    int status = kExitOk;
    std::optional<ABExtractor> backup = OpenForReading(options, status);
    if (!backup) {
        return status;
    }
    if (!PrepareOutDir(options.outDir)) {
        return kExitUsage;
    }
    FolderAlias alias;
    const std::optional<FPath> folder = OutputFolderPath(options.outDir, alias);
    if (!folder) {
        Fail("cannot open " + options.outDir + ": " + std::strerror(errno));
        return kExitUsage;
    }

    ProgressBar bar(FileSize(options.backup), !options.quiet && isatty(STDERR_FILENO) != 0);
    ExtractReport report(bar, options);
    const SignalStop stop;
    ExtractTotals totals;
    try {
        totals = backup->Extract(*folder, ReadingOptions(options), report, stop.Token());
    } catch (const EngineError& error) {
        bar.Clear();
        Fail(DescribeOpenFailure(error, options.backup));
        return stop.Signal() != 0 ? 128 + stop.Signal() : kExitNotOpened;
    }
    bar.Clear();
    if (!options.quiet) {
        std::printf("解压完成，共解压文件 %lld 个\n", static_cast<long long>(totals.written));
    }
    std::fflush(stdout);
    return FinishedStatus(totals, options, stop.Signal());
}
