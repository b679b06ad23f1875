#include "Targets.h"

RatioTargets RatioTargetsFor(const std::string& profile) {
    if (profile == "mixed") {
        return {0.40, 0.60};
    }
    if (profile == "compressible" || profile == "large") {
        return {0.35, std::nullopt};
    }
    if (profile == "small") {
        return {0.65, std::nullopt};
    }
    if (profile == "zeros") {
        return {0.50, std::nullopt};
    }
    return {};
}
