#pragma once

// OutcomeQueue: outcomes of entries finished on writer threads, waiting to
// be told on the extraction's own thread.

#include "engine/archive/EntryOutcome.h"
#include "platform/HandOver.h"

using OutcomeQueue = HandOver<EntryOutcome>;
