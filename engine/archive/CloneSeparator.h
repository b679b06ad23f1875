#pragma once

// CloneSeparator: the per-entry path hook of an extraction. A backup that
// holds a second copy of its first app repeats that app's manifest; from the
// repeated manifest on, every entry goes under "clone/" instead of over the
// first copy. Every final path is reported to `onEntry`.

#include <functional>

#include "engine/Diagnostics.h"
#include "paths/FPath.h"

using EntryCallback = std::function<void(const FPath&)>;

class CloneSeparator {
public:
    CloneSeparator(bool separateClones, const Diagnostics& report, EntryCallback onEntry);

    // Rewrites `path` where needed; always keeps the entry.
    bool operator()(FPath& path);

private:
    bool separateClones;
    const Diagnostics* report;
    EntryCallback onEntry;
    bool firstEntry = true;
    FPath manifestPath;
    bool cloneMode = false;
};
