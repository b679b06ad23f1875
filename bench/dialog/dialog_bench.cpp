// dialog_bench: times an extraction through the qelvor dialog against
// `dravik extract -q` on the same backup.
//
//   dialog_bench --backup PATH --dravik PATH --work DIR [--rounds N] [--no-targets]
//
// Each round extracts through a new dialog, then with dravik, each into a
// fresh folder under DIR that is removed again before the next run. A first
// round is not counted: it pays for what only the first run of each side
// pays (fonts and plugins loaded, the backup read into the cache). Prints
// both times and their ratio per round, and the median ratio with its target
// (at most 1.1). Exits 1 when an extraction fails or the dialog's count line
// does not match the files it wrote; never for a missed target.

#include <QApplication>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "DialogExtraction.h"
#include "runner/ChildRun.h"
#include "runner/Median.h"
#include "runner/RunFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetRatio = 1.1;

struct Options {
    std::string backup;
    std::string dravik;
    fs::path workFolder;
    int rounds = 5;
    bool withTargets = true;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr,
                 "dialog_bench: %s\nusage: dialog_bench --backup PATH --dravik PATH --work DIR "
                 "[--rounds N] [--no-targets]\n",
                 problem);
    std::exit(64);
}

Options Parse(int argc, char** argv) {
    Options options;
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
            options.backup = value;
        } else if (arg == "--dravik") {
            options.dravik = value;
        } else if (arg == "--work") {
            options.workFolder = value;
        } else if (arg == "--rounds") {
            options.rounds = std::atoi(value.c_str());
            if (options.rounds < 1) {
                Usage("--rounds takes a number of at least 1");
            }
        } else {
            Usage("unknown option");
        }
    }
    if (options.backup.empty() || options.dravik.empty() || options.workFolder.empty()) {
        Usage("--backup, --dravik and --work are needed");
    }
    return options;
}

std::uint64_t RegularFiles(const fs::path& root) {
    std::uint64_t count = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
}

// The number in the dialog's count line, or -1 when the line is not one.
long long CountInLine(const QString& line) {
    static const QRegularExpression countLine(QStringLiteral("^Done: (\\d+) files extracted$"));
    const QRegularExpressionMatch match = countLine.match(line);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const Options options = Parse(argc, argv);
    const fs::path backup = fs::absolute(options.backup);
    bool failed = false;
    std::vector<double> ratios;
    std::printf("== dialog: %s, %d round(s)\n", options.backup.c_str(), options.rounds);
    for (int round = 0; round <= options.rounds; ++round) {
        DialogExtraction dialog;
        long long counted = -1;
        const auto runDialog = [&] {
            const fs::path dialogOut = FreshRunFolder(options.workFolder / "out-dialog");
            dialog = ExtractThroughDialog(QString::fromStdString(backup.string()),
                                          QString::fromStdString(dialogOut.string()));
            counted = CountInLine(dialog.lastLogLine);
            const std::uint64_t written = RegularFiles(dialogOut);
            fs::remove_all(dialogOut);
            if (!dialog.warning.isEmpty() || counted < 0 ||
                static_cast<std::uint64_t>(counted) != written) {
                std::printf(
                    "  round %d: the dialog failed: %s (last log line \"%s\", %llu files)\n", round,
                    qPrintable(dialog.warning), qPrintable(dialog.lastLogLine),
                    static_cast<unsigned long long>(written));
                return false;
            }
            return true;
        };
        ChildResult dravik;
        const auto runDravik = [&] {
            const fs::path dravikOut = FreshRunFolder(options.workFolder / "out-dravik");
            dravik =
                RunChild({options.dravik, "extract", "-q", backup.string(), dravikOut.string()});
            fs::remove_all(dravikOut);
            if (dravik.exitCode != 0) {
                std::printf("  round %d: dravik failed: %s\n", round, dravik.Describe().c_str());
                return false;
            }
            return true;
        };
        // Every other round dravik goes first, so that neither side always
        // runs in the same place.
        const bool done = round % 2 == 1 ? runDialog() && runDravik() : runDravik() && runDialog();
        if (!done) {
            failed = true;
            continue;
        }
        const double ratio = dialog.seconds / dravik.seconds;
        if (round == 0) {
            std::printf("  warm-up:  dialog %.2f s  dravik %.2f s  (not counted)\n", dialog.seconds,
                        dravik.seconds);
            continue;
        }
        ratios.push_back(ratio);
        std::printf("  round %d:  dialog %.2f s  dravik %.2f s  dialog/dravik %.3f  (%lld files)\n",
                    round, dialog.seconds, dravik.seconds, ratio, counted);
        std::fflush(stdout);
    }
    if (!ratios.empty()) {
        const double median = Median(ratios);
        std::printf("  median dialog/dravik %.3f", median);
        if (options.withTargets) {
            std::printf("  target <= %.2f  %s", kTargetRatio,
                        median <= kTargetRatio ? "PASS" : "FAIL");
        }
        std::printf("\n");
    }
    return failed ? 1 : 0;
}
