#include "platform/FolderHandle.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/InTheWay.h"

namespace {

// Cleared for good once the kernel answers that it has no openat2.
std::atomic<bool> oneCallResolve{true};

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

int OneCall(int root, const std::string& relative) {
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long opened = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (opened >= 0 || (errno != EINTR && errno != EAGAIN)) {
            return static_cast<int>(opened);
        }
        // EAGAIN: a rename elsewhere on the file system raced the lookup.
    }
}

// The same element by element, each opened by name in the one above it.
int ByElements(int root, std::string_view relative) {
    int at = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    while (at >= 0 && !relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string name(relative.substr(0, slash));
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (name.empty()) {
            continue;
        }
        int next = -1;
        int error = EXDEV;
        if (name != "..") {
            next = ::openat(at, name.c_str(), kFolderFlags);
            error = errno;
        }
        if (next < 0 && error == ENOTDIR) {
            // A link is refused as the one call refuses it.
            struct stat info {};
            if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode)) {
                error = ELOOP;
            }
        }
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

}  // namespace

FolderHandle::~FolderHandle() {
    Close();
}

void FolderHandle::UseOneCallResolve(bool use) {
    oneCallResolve = use;
}

bool FolderHandle::Open(const std::string& folderPath) {
    Close();
    folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        folder = kNoFile;
        return false;
    }
    path = folderPath;
    return true;
}

int FolderHandle::OpenBelow(const std::shared_ptr<const FolderHandle>& root,
                            std::string_view relative) {
    Close();
    if (!root || !root->IsOpen()) {
        return EBADF;
    }
    int opened = -1;
    const std::string text(relative);
    if (oneCallResolve) {
        opened = OneCall(root->Native(), text.empty() ? std::string(".") : text);
        if (opened < 0 && errno == ENOSYS) {
            oneCallResolve = false;
        } else if (opened < 0 && errno == ENOTDIR) {
            // Every folder on the way was one (a link there gives ELOOP):
            // a link as the last element is told the same way.
            struct stat info {};
            if (::fstatat(root->Native(), text.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode)) {
                return ELOOP;
            }
            errno = ENOTDIR;
        }
    }
    if (!oneCallResolve) {
        opened = ByElements(root->Native(), relative);
    }
    if (opened < 0) {
        return errno;
    }
    folder = opened;
    path = text.empty() ? root->Path() : root->Path() + "/" + text;
    return 0;
}

int FolderHandle::MakeIn(const std::shared_ptr<const FolderHandle>& parent, const char* name) {
    Close();
    if (!parent || !parent->IsOpen()) {
        return EBADF;
    }
    // Made first: one call for a new folder, and EEXIST for one there.
    if (::mkdirat(parent->Native(), name, 0777) != 0 && errno != EEXIST) {
        return errno;
    }
    const int opened = ::openat(parent->Native(), name, kFolderFlags);
    if (opened < 0) {
        const int error = errno;
        if (error != ENOTDIR && error != ELOOP) {
            return error;
        }
        const int standing = WhatStandsIn(*parent, name);
        return standing == EEXIST                    ? ENOTDIR
               : standing != 0 && standing != EISDIR ? standing
                                                     : error;
    }
    folder = opened;
    path = parent->Path() + "/" + name;
    return 0;
}

void FolderHandle::Close() {
    if (folder >= 0) {
        ::close(folder);
    }
    folder = kNoFile;
    path.clear();
}

int WhatStandsIn(const FolderHandle& folder, const char* name) {
    struct stat info {};
    if (::fstatat(folder.Native(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return 0;
    }
    switch (info.st_mode & S_IFMT) {
        case S_IFDIR:
            return EISDIR;
        case S_IFREG:
            return EEXIST;
        case S_IFLNK:
            return kLinkInTheWay;
        case S_IFIFO:
            return kFifoInTheWay;
        case S_IFCHR:
        case S_IFBLK:
            return kDeviceInTheWay;
        case S_IFSOCK:
            return kSocketInTheWay;
        default:
            return EEXIST;
    }
}
