#pragma once

// The figures dravik should reach on each profile, as upper limits:
//   mixed               dravik/best pipeline <= 0.40, dravik/inflate-only <= 0.60
//   compressible, large dravik/best pipeline <= 0.35
//   small               dravik/best pipeline <= 0.65
// and on every profile a peak resident set of at most 64 MiB plus the largest
// block that one 1 MiB piece of compressed input decodes to.

#include <cstdint>
#include <optional>
#include <string>

struct RatioTargets {
    std::optional<double> toBestPipeline;
    std::optional<double> toInflateOnly;
};

RatioTargets RatioTargetsFor(const std::string& profile);

std::uint64_t PeakMemoryLimit(std::uint64_t largestBlockBytes);
