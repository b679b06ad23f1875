#include "engine/archive/CloneSeparator.h"

#include <utility>

namespace {

void UnderClone(FPath& path) {
    FPath cloned(u"clone");
    cloned.Append(path);
    path = std::move(cloned);
}

bool IsManifest(const FPath& path) {
    return path.StartsWith("apps/") && path.Filename().Compare(FPath(u"_manifest")) == 0;
}

}  // namespace

bool CloneSeparator::Place(FPath& path, bool regularFile) {
    if (!separateClones) {
        return false;
    }
    bool begins = false;
    if (!cloneMode && regularFile && IsManifest(path) && !manifests.insert(path).second) {
        // A second copy of an app: it and everything after it would
        // otherwise land over the first copies.
        cloneMode = true;
        begins = true;
        manifests.clear();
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
