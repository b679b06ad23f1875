#include "Report.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double Mib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / kMiB;
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string JsonNumbers(const std::vector<double>& values) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i == 0 ? "" : ",") << values[i];
    }
    out << ']';
    return out.str();
}

}  // namespace

void PrintReport(const ProfileRun& run, const Summary& summary, bool withTargets) {
    const auto& contenders = AllContenders();
    std::printf("  median:");
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        std::printf("  %s %.2f s", contenders[i].name.c_str(), summary.medianSeconds[i]);
    }
    std::printf("\n  per-round dravik/best-pipeline:");
    for (const double ratio : summary.ratioToBest) {
        std::printf(" %.3f", ratio);
    }
    std::printf("  (median %.3f)\n  per-round dravik/inflate-only: ", summary.medianRatioToBest);
    for (const double ratio : summary.ratioToInflate) {
        std::printf(" %.3f", ratio);
    }
    std::printf("  (median %.3f)\n", summary.medianRatioToInflate);
    std::printf(
        "  dravik peak RSS %.1f MiB (counting the runner's %.1f MiB at fork); limit %.1f MiB; "
        "largest output of one 1 MiB piece of input: %.1f MiB\n",
        Mib(summary.peakRssBytes), Mib(summary.runnerRssAtForkBytes), Mib(summary.memoryLimitBytes),
        Mib(run.payload.largestBlockBytes));
    if (withTargets) {
        for (const TargetCheck& target : summary.targets) {
            std::printf("  target %-22s %8.3f <= %8.3f  %s\n", target.name.c_str(), target.value,
                        target.limit, target.pass ? "PASS" : "FAIL");
        }
    }
    if (run.check) {
        if (run.check->differenceCount == 0) {
            std::printf(
                "  output check: dravik wrote the same %llu files as the GNU tar pipeline\n",
                static_cast<unsigned long long>(run.check->filesCompared));
        } else {
            std::printf("  output check: FAILED, %llu differences from the GNU tar pipeline:\n",
                        static_cast<unsigned long long>(run.check->differenceCount));
            for (const std::string& line : run.check->differences) {
                std::printf("    %s\n", line.c_str());
            }
        }
    }
    for (const std::string& failure : run.failures) {
        std::printf("  FAILED: %s\n", failure.c_str());
    }
}

void AppendJsonLine(const std::string& file, const ProfileRun& run, const Summary& summary,
                    bool withTargets) {
    std::ostringstream json;
    json.precision(6);
    json << "{\"profile\":" << JsonString(run.settings.profile)
         << ",\"backup\":" << JsonString(run.settings.backup)
         << ",\"dravik\":" << JsonString(run.settings.dravik)
         << ",\"rounds\":" << run.results.size()
         << ",\"inflated_bytes\":" << run.payload.inflatedBytes
         << ",\"compressed_bytes\":" << run.payload.compressedBytes << ",\"median_seconds\":{";
    const auto& contenders = AllContenders();
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        json << (i == 0 ? "" : ",") << JsonString(contenders[i].name) << ':'
             << summary.medianSeconds[i];
    }
    json << "},\"ratio_to_best_pipeline\":" << JsonNumbers(summary.ratioToBest)
         << ",\"ratio_to_inflate_only\":" << JsonNumbers(summary.ratioToInflate)
         << ",\"median_ratio_to_best_pipeline\":" << summary.medianRatioToBest
         << ",\"median_ratio_to_inflate_only\":" << summary.medianRatioToInflate
         << ",\"peak_rss_bytes\":" << summary.peakRssBytes
         << ",\"runner_rss_at_fork_bytes\":" << summary.runnerRssAtForkBytes
         << ",\"largest_block_bytes\":" << run.payload.largestBlockBytes
         << ",\"memory_limit_bytes\":" << summary.memoryLimitBytes
         << ",\"outputs_match\":" << (summary.outputsMatch ? "true" : "false")
         << ",\"failures\":" << run.failures.size() << ",\"targets\":[";
    if (withTargets) {
        for (std::size_t i = 0; i < summary.targets.size(); ++i) {
            const TargetCheck& target = summary.targets[i];
            json << (i == 0 ? "" : ",") << "{\"name\":" << JsonString(target.name)
                 << ",\"value\":" << target.value << ",\"limit\":" << target.limit
                 << ",\"pass\":" << (target.pass ? "true" : "false") << '}';
        }
    }
    json << "]}\n";
    std::ofstream out(file, std::ios::app);
    out << json.str();
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
}
