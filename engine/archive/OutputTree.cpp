#include "engine/archive/OutputTree.h"

#include <cerrno>
#include <utility>

namespace {

// The parent of the relative folder `folder`: "" for an element of the
// output folder itself.
std::string_view ParentOf(std::string_view folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
}

}  // namespace

OutputTree::OutputTree(const std::string& path) {
    auto handle = std::make_shared<FolderHandle>();
    if (handle->Open(path)) {
        root = std::move(handle);
    } else {
        rootError = errno != 0 ? errno : ENOENT;
        root = std::make_shared<FolderHandle>();
    }
}

std::shared_ptr<const FolderHandle> OutputTree::Held(std::string_view folder) {
    if (folder.empty()) {
        return root->IsOpen() ? root : nullptr;
    }
    if (!kept.empty() && kept.front().path == folder) {
        return kept.front().handle;  // the usual case: the folder of the last file
    }
    const auto found = byPath.find(folder);
    if (found == byPath.end()) {
        return nullptr;
    }
    kept.splice(kept.begin(), kept, found->second);
    return kept.front().handle;
}

void OutputTree::Keep(std::string_view folder, std::shared_ptr<const FolderHandle> handle) {
    if (const auto there = byPath.find(folder); there != byPath.end()) {
        const auto old = there->second;
        byPath.erase(there);
        kept.erase(old);
    }
    if (kept.size() >= kKeptFolders) {
        byPath.erase(kept.back().path);
        kept.pop_back();
    }
    kept.push_front({std::string(folder), std::move(handle)});
    byPath[kept.front().path] = kept.begin();
}

const OutputTree::Failure* OutputTree::UnmadeAbove(std::string_view folder) const {
    for (std::size_t end = 0; end < folder.size(); ++end) {
        end = folder.find('/', end);
        if (end == std::string_view::npos) {
            end = folder.size();
        }
        if (const auto found = unmade.find(std::string(folder.substr(0, end)));
            found != unmade.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

std::shared_ptr<const FolderHandle> OutputTree::Find(std::string_view folder, int& error) {
    if (auto held = Held(folder)) {
        return held;
    }
    if (!root->IsOpen()) {
        error = rootError;
        return nullptr;
    }
    auto handle = std::make_shared<FolderHandle>();
    error = handle->OpenBelow(root, folder);
    if (error != 0) {
        return nullptr;
    }
    Keep(folder, handle);
    return handle;
}

std::shared_ptr<const FolderHandle> OutputTree::Reach(std::string_view folder, Failure& failure) {
    if (auto held = Held(folder)) {
        return held;
    }
    if (!root->IsOpen()) {
        failure = {std::string(), rootError};
        return nullptr;
    }
    if (!unmade.empty()) {
        if (const Failure* above = UnmadeAbove(folder)) {
            failure = *above;  // not tried again
            return nullptr;
        }
    }
    // Down from the nearest folder kept (or the output folder), making each
    // missing one. Below a folder kept, making it is the one call needed;
    // further up, a folder there already is opened in one call where the
    // kernel allows.
    std::string_view start = ParentOf(folder);
    std::shared_ptr<const FolderHandle> at = Held(start);
    if (!at || start.empty()) {
        if (auto handle = std::make_shared<FolderHandle>(); handle->OpenBelow(root, folder) == 0) {
            Keep(folder, handle);
            return handle;
        }
    }
    while (!at && !start.empty()) {
        start = ParentOf(start);
        at = Held(start);
    }
    if (!at) {
        at = root;
    }
    std::size_t from = start.empty() ? 0 : start.size() + 1;
    while (from < folder.size()) {
        std::size_t end = folder.find('/', from);
        if (end == std::string_view::npos) {
            end = folder.size();
        }
        if (end == from) {
            from = end + 1;  // an empty element
            continue;
        }
        const std::string name(folder.substr(from, end - from));
        const std::string_view made = folder.substr(0, end);
        auto next = std::make_shared<FolderHandle>();
        const int error = next->MakeIn(at, name.c_str());
        if (error != 0) {
            if (from == 0 && error == ENOENT) {
                // The output folder itself is gone: that is no folder below it.
                failure = {std::string(), error};
                return nullptr;
            }
            failure = {std::string(made), error};
            unmade.emplace(failure.folder, failure);
            return nullptr;
        }
        Keep(made, next);
        at = std::move(next);
        from = end + 1;
    }
    return at;
}

void OutputTree::ForgetUnmade(std::string_view path) {
    if (unmade.empty()) {
        return;
    }
    std::erase_if(unmade, [path](const auto& entry) {
        const std::string& folder = entry.first;
        return folder.starts_with(path) &&
               (folder.size() == path.size() || folder[path.size()] == '/');
    });
}
