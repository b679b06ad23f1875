#pragma once

// CloneSeparator: where the entries of a cloned app go. A backup that holds
// a second copy of an app repeats that app's manifest; from the repeated
// manifest on, every entry goes under "clone/" instead of over the first
// copy.
//
// Only regular files count: a manifest is an apps/.../_manifest file, and a
// link, FIFO, device, socket or folder (which the entry loop never writes as
// a file) neither is one nor hides one. The entry loop calls Place only for
// entries whose names it can use.

#include <set>

#include "paths/FPath.h"

class CloneSeparator {
public:
    explicit CloneSeparator(bool separateClones) : separateClones(separateClones) {}

    // Moves the next entry's `path` under "clone/" where it belongs; true
    // when the clone section begins with this entry (a regular file that
    // repeats the manifest of an app already seen).
    bool Place(FPath& path, bool regularFile);
    // Moves the path of an earlier entry that the current one names (a hard
    // link's target) the same way as the current entry's.
    void PlaceEarlier(FPath& path) const;

private:
    bool separateClones;
    // Ordered element by element, as FPath compares paths.
    struct ByElements {
        bool operator()(const FPath& a, const FPath& b) const { return a.Compare(b) < 0; }
    };
    std::set<FPath, ByElements> manifests;  // the manifests seen before the clone section
    bool cloneMode = false;
};
