#include "engine/archive/CloneSeparator.h"

#include <utility>

namespace {

void UnderClone(FPath& path) {
    FPath cloned(u"clone");
    cloned.Append(path);
    path = std::move(cloned);
}

}  // namespace

bool CloneSeparator::Place(FPath& path) {
    if (!separateClones) {
        return false;
    }
    bool begins = false;
    if (firstEntry) {
        // Only the very first entry can be the manifest that a clone repeats.
        if (path.StartsWith("apps/") && path.Filename().Compare(FPath(u"_manifest")) == 0) {
            manifestPath = path;
        }
        firstEntry = false;
    } else if (!cloneMode && !manifestPath.empty() && path.Compare(manifestPath) == 0) {
        cloneMode = true;
        begins = true;
    }
    if (cloneMode) {
        UnderClone(path);
    }
    return begins;
}

void CloneSeparator::PlaceEarlier(FPath& path) const {
    if (cloneMode) {
        UnderClone(path);
    }
}
