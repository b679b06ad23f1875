#pragma once

// The texts beside the progress bar during a job, for both dialogs: the
// rate and the time left by RateMeter's rule ("12.3 MiB/s, 1:05 left"),
// each only once it is known; empty before. While a derivation of the key
// has run for over a second, that it runs, and how far it has come.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/JobWindow.h"
#include "app/Messages.h"
#include "engine/RateMeter.h"
#include "engine/TextCatalog.h"

// A derivation that takes no longer than this is not told.
inline constexpr std::chrono::seconds kDerivationShownAfter{1};

// "Deriving the key from the password... 12%" once the derivation `status`
// tells of has run for over a second at `now`; empty otherwise.
inline std::string DerivationText(const JobStatus& status,
                                  std::chrono::steady_clock::time_point now,
                                  const TextCatalog& catalog) {
    const std::int64_t since = status.derivingSince.load(std::memory_order_relaxed);
    if (since == 0 || now.time_since_epoch() - std::chrono::steady_clock::duration(since) <=
                          kDerivationShownAfter) {
        return std::string();
    }
    const std::int64_t rounds = status.rounds.load(std::memory_order_relaxed);
    const std::int64_t done = status.roundsDone.load(std::memory_order_relaxed);
    const std::int64_t percent = rounds > 0 ? std::min(done, rounds) * 100 / rounds : 0;
    return FillIn(Translated(catalog, messages::kDerivingKey), {std::to_string(percent)});
}

inline std::string RateText(const RateMeter::Reading& reading, const TextCatalog& catalog) {
    std::string text;
    if (reading.rate) {
        text = FillIn(Translated(catalog, messages::kRate), {MebibyteFigure(*reading.rate)});
    }
    if (reading.secondsLeft) {
        const std::string left =
            FillIn(Translated(catalog, messages::kTimeLeft), {ClockFigure(*reading.secondsLeft)});
        text =
            text.empty() ? left : FillIn(Translated(catalog, messages::kStatusJoin), {text, left});
    }
    return text;
}
