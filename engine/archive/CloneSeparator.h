#pragma once

// CloneSeparator: where the entries of a cloned app go. A backup that holds
// a second copy of its first app repeats that app's manifest; from the
// repeated manifest on, every entry goes under "clone/" instead of over the
// first copy.

#include "paths/FPath.h"

class CloneSeparator {
public:
    explicit CloneSeparator(bool separateClones) : separateClones(separateClones) {}

    // Moves the next entry's `path` under "clone/" where it belongs; true
    // when the second copy begins with this entry.
    bool Place(FPath& path);
    // Moves the path of an earlier entry that the current one names (a hard
    // link's target) the same way as the current entry's.
    void PlaceEarlier(FPath& path) const;

private:
    bool separateClones;
    bool firstEntry = true;
    FPath manifestPath;
    bool cloneMode = false;
};
