#include "Summary.h"

#include <algorithm>

#include "Median.h"
#include "Targets.h"

namespace {

double Seconds(const std::vector<ChildResult>& round, ContenderId id) {
    const auto& contenders = AllContenders();
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        if (contenders[i].id == id) {
            return round[i].seconds;
        }
    }
    return 0;
}

}  // namespace

Summary Summarize(const ProfileRun& run) {
    Summary summary;
    const auto& contenders = AllContenders();
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        std::vector<double> times;
        for (const auto& round : run.results) {
            times.push_back(round[i].seconds);
        }
        summary.medianSeconds.push_back(Median(times));
    }
    for (const auto& round : run.results) {
        const double dravik = Seconds(round, ContenderId::Dravik);
        const double best =
            std::min(Seconds(round, ContenderId::GnuTar), Seconds(round, ContenderId::Bsdtar));
        summary.ratioToBest.push_back(dravik / best);
        summary.ratioToInflate.push_back(dravik / Seconds(round, ContenderId::InflateOnly));
        summary.peakRssBytes = std::max(summary.peakRssBytes, round[0].peakRssBytes);
        summary.runnerRssAtForkBytes =
            std::max(summary.runnerRssAtForkBytes, round[0].callerRssAtForkBytes);
    }
    summary.medianRatioToBest = Median(summary.ratioToBest);
    summary.medianRatioToInflate = Median(summary.ratioToInflate);
    summary.memoryLimitBytes = kPeakMemoryLimitBytes;
    summary.outputsMatch = run.check && run.check->differenceCount == 0;

    const RatioTargets ratios = RatioTargetsFor(run.settings.profile);
    if (ratios.toBestPipeline) {
        summary.targets.push_back({"dravik/best-pipeline", summary.medianRatioToBest,
                                   *ratios.toBestPipeline,
                                   summary.medianRatioToBest <= *ratios.toBestPipeline});
    }
    if (ratios.toInflateOnly) {
        summary.targets.push_back({"dravik/inflate-only", summary.medianRatioToInflate,
                                   *ratios.toInflateOnly,
                                   summary.medianRatioToInflate <= *ratios.toInflateOnly});
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    summary.targets.push_back({"peak-rss-mib", static_cast<double>(summary.peakRssBytes) / kMiB,
                               static_cast<double>(summary.memoryLimitBytes) / kMiB,
                               summary.peakRssBytes <= summary.memoryLimitBytes});
    return summary;
}
