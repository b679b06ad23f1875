// run_bench: times dravik against tar pipelines on one backup.
//
//   run_bench --backup PATH --profile NAME --dravik PATH --work DIR
//             [--rounds N] [--results FILE] [--no-targets]
//
// Each round runs dravik, the GNU tar and bsdtar pipelines and inflate-only,
// one after the other, each into a fresh folder under DIR. Prints each round,
// the medians, the ratios and the targets with PASS or FAIL, and appends the
// figures to FILE as a JSON line. Exits 1 when dravik's output differs from
// the GNU tar pipeline's or a contender fails, never for a missed target.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "ProfileRun.h"
#include "Report.h"
#include "Summary.h"

namespace {

struct Options {
    RunSettings settings;
    std::string resultsFile;
    bool withTargets = true;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr,
                 "run_bench: %s\n"
                 "usage: run_bench --backup PATH --profile NAME --dravik PATH --work DIR\n"
                 "                 [--rounds N] [--results FILE] [--no-targets]\n",
                 problem);
    std::exit(64);
}

Options Parse(int argc, char** argv) {
    Options options;
    RunSettings& settings = options.settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--no-targets") {
            options.withTargets = false;
            continue;
        }
        if (i + 1 >= argc) {
            Usage("missing value");
        }
        const std::string value = argv[++i];
        if (arg == "--backup") {
            settings.backup = value;
        } else if (arg == "--profile") {
            settings.profile = value;
        } else if (arg == "--dravik") {
            settings.dravik = value;
        } else if (arg == "--work") {
            settings.workFolder = value;
        } else if (arg == "--results") {
            options.resultsFile = value;
        } else if (arg == "--rounds") {
            settings.rounds = std::atoi(value.c_str());
            if (settings.rounds < 1) {
                Usage("--rounds takes a number of at least 1");
            }
        } else {
            Usage("unknown option");
        }
    }
    if (settings.backup.empty() || settings.profile.empty() || settings.dravik.empty() ||
        settings.workFolder.empty()) {
        Usage("--backup, --profile, --dravik and --work are needed");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    try {
        std::printf("== %s: %s, %d round(s)\n", options.settings.profile.c_str(),
                    options.settings.backup.c_str(), options.settings.rounds);
        std::fflush(stdout);
        const ProfileRun run = RunProfile(options.settings);
        std::printf("  payload: %.1f MiB compressed, %.1f MiB of tar\n",
                    static_cast<double>(run.payload.compressedBytes) / (1 << 20),
                    static_cast<double>(run.payload.inflatedBytes) / (1 << 20));
        const Summary summary = Summarize(run);
        PrintReport(run, summary, options.withTargets);
        if (!options.resultsFile.empty()) {
            AppendJsonLine(options.resultsFile, run, summary, options.withTargets);
        }
        std::fflush(stdout);
        return summary.outputsMatch && run.failures.empty() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "run_bench: %s\n", error.what());
        return 2;
    }
}
