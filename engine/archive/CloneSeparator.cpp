#include "engine/archive/CloneSeparator.h"

#include <algorithm>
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
    if (!cloneMode && regularFile && IsManifest(path)) {
        const bool seen =
            std::any_of(manifests.begin(), manifests.end(),
                        [&path](const FPath& seen) { return seen.Compare(path) == 0; });
        if (seen) {
            // A second copy of an app: it and everything after it would
            // otherwise land over the first copies.
            cloneMode = true;
            begins = true;
            manifests.clear();
        } else {
            manifests.push_back(path);
        }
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
