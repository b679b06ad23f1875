#include <windows.h>

#include <cerrno>

#include "platform/FolderHandle.h"
#include "platform/InTheWay.h"
#include "platform/WindowsPath.h"

namespace {

// The folder at `wide` itself, a junction or symbolic link not followed.
// Held without sharing deletion: while it is open, it cannot be renamed,
// removed or replaced by a link, so a path through it keeps meaning it.
HANDLE OpenFolderItself(const std::wstring& wide, int& error) {
    const HANDLE opened = CreateFileW(
        wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        error = LastErrno();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info)) {
        error = LastErrno();
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = kLinkInTheWay;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ENOTDIR;
    } else {
        return opened;
    }
    CloseHandle(opened);
    return nullptr;
}

}  // namespace

FolderHandle::~FolderHandle() {
    Close();
}

void FolderHandle::UseOneCallResolve(bool) {
    // Windows always opens element by element.
}

bool FolderHandle::Open(const std::string& folderPath) {
    Close();
    // Held open (deletable by others) so that the name keeps meaning this
    // folder; the user named it, so a link to it is followed.
    const HANDLE opened = CreateFileW(WidePath(folderPath).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(opened);
        return false;
    }
    folder = opened;
    path = folderPath;
    return true;
}

int FolderHandle::OpenBelow(const std::shared_ptr<const FolderHandle>& root,
                            std::string_view relative) {
    if (!root || !root->IsOpen()) {
        Close();
        return EBADF;
    }
    // Each element is opened itself while the ones above it are held. A
    // folder above the one held before that lies on the way is taken as it
    // is (a lane goes from folder to folder of one app).
    std::shared_ptr<const FolderHandle> held = root;
    std::string text = root->Path();
    const std::string wanted = relative.empty() ? text : text + "/" + std::string(relative);
    for (const FolderHandle* node = above.get(); node && node != root.get();
         node = node->above.get()) {
        if (wanted.size() > node->path.size() && wanted.starts_with(node->path) &&
            wanted[node->path.size()] == '/' && node->path.starts_with(text + "/")) {
            relative.remove_prefix(node->path.size() - text.size());
            text = node->path;
            for (auto kept = above; kept; kept = kept->above) {
                if (kept.get() == node) {
                    held = kept;
                    break;
                }
            }
            break;
        }
    }
    Close();
    HANDLE innermost = nullptr;
    std::string innermostPath;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view name = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (name.empty()) {
            continue;
        }
        int error = name == ".." ? EXDEV : 0;
        text += "/";
        text += name;
        const HANDLE opened = error == 0 ? OpenFolderItself(WidePath(text), error) : nullptr;
        if (!opened) {
            if (innermost) {
                CloseHandle(innermost);
            }
            return error == kLinkInTheWay ? ELOOP : error;
        }
        if (innermost) {
            auto node = std::make_shared<FolderHandle>();
            node->folder = innermost;
            node->path = std::move(innermostPath);
            node->above = std::move(held);
            held = std::move(node);
        }
        innermost = opened;
        innermostPath = text;
    }
    if (!innermost) {
        return Open(root->Path()) ? 0 : LastErrno();
    }
    folder = innermost;
    path = std::move(innermostPath);
    above = std::move(held);
    return 0;
}

int FolderHandle::MakeIn(const std::shared_ptr<const FolderHandle>& parent, const char* name) {
    Close();
    if (!parent || !parent->IsOpen()) {
        return EBADF;
    }
    const std::string text = parent->Path() + "/" + name;
    const std::wstring wide = WidePath(text);
    if (!CreateDirectoryW(wide.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            return ErrnoFromWindows(error);
        }
    }
    int error = 0;
    const HANDLE opened = OpenFolderItself(wide, error);
    if (!opened) {
        return error;
    }
    folder = opened;
    path = text;
    above = parent;
    return 0;
}

void FolderHandle::Close() {
    if (folder != kNoFile) {
        CloseHandle(folder);
    }
    folder = kNoFile;
    path.clear();
    above.reset();
}

int WhatStandsIn(const FolderHandle& folder, const char* name) {
    // The attributes of a link or junction are its own, never its target's.
    const DWORD attributes = GetFileAttributesW(WidePath(folder.Path() + "/" + name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return 0;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return kLinkInTheWay;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : EEXIST;
}
