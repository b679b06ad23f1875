#pragma once

// The words beside the progress bar during a job, for both dialogs: the
// rate and the time left by RateMeter's rule ("12.3 MiB/s, 1:05 left"),
// each only once it is known; empty before.

#include <string>

#include "app/Messages.h"
#include "engine/RateMeter.h"
#include "engine/TextCatalog.h"

inline std::string RateText(const RateMeter::Reading& reading, const TextCatalog& words) {
    std::string text;
    if (reading.rate) {
        text = FillIn(words.Translate(messages::kContext, messages::kRate),
                      {MebibyteFigure(*reading.rate)});
    }
    if (reading.secondsLeft) {
        const std::string left = FillIn(words.Translate(messages::kContext, messages::kTimeLeft),
                                        {ClockFigure(*reading.secondsLeft)});
        text = text.empty() ? left
                            : FillIn(words.Translate(messages::kContext, messages::kStatusJoin),
                                     {text, left});
    }
    return text;
}
