#include "engine/archive/CloneSeparator.h"

CloneSeparator::CloneSeparator(bool separateClones, const Diagnostics& report,
                               EntryCallback onEntry)
    : separateClones(separateClones), report(&report), onEntry(std::move(onEntry)) {}

bool CloneSeparator::operator()(FPath& path) {
    if (separateClones) {
        if (firstEntry) {
            // Only the very first entry can be the manifest that a clone repeats.
            if (path.StartsWith("apps/") && path.Filename().Compare(FPath(u"_manifest")) == 0) {
                manifestPath = path;
            }
            firstEntry = false;
        } else if (!cloneMode && !manifestPath.empty() && path.Compare(manifestPath) == 0) {
            report->Print("find clone file entry...\n");
            cloneMode = true;
        }
        if (cloneMode) {
            FPath cloned(u"clone");
            cloned.Append(path);
            path = std::move(cloned);
        }
    }
    if (onEntry) {
        onEntry(path);
    }
    return true;
}
