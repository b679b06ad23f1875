#pragma once

// The figures dravik should reach on each profile, as upper limits:
//   mixed               dravik/best pipeline <= 0.40, dravik/inflate-only <= 0.60
//   compressible, large dravik/best pipeline <= 0.35
//   small               dravik/best pipeline <= 0.65
//   zeros               dravik/best pipeline <= 0.50
// and on every profile a peak resident set of at most 96 MiB, however far the
// payload inflates.

#include <cstdint>
#include <optional>
#include <string>

struct RatioTargets {
    std::optional<double> toBestPipeline;
    std::optional<double> toInflateOnly;
};

RatioTargets RatioTargetsFor(const std::string& profile);

constexpr std::uint64_t kPeakMemoryLimitBytes = 96ULL * 1024 * 1024;
