#include "TestMount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

// A mount namespace for this process, once: mounts made in it vanish with
// the process, and none of them reaches the system's own. Where it is
// refused (a process with threads already), mounts are made in the system's
// namespace and only the destructor unmounts them.
void EnterOwnNamespace() {
    static const bool entered = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
        // Without this, mounts would still propagate to a shared parent.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    static_cast<void>(entered);
}

}  // namespace

TestMount::TestMount(const std::filesystem::path& at, const Tmpfs& tmpfs) : at(at) {
    EnterOwnNamespace();
    std::string options = "size=" + std::to_string(tmpfs.bytes) + ",mode=0755";
    if (tmpfs.casefold) {
        options += ",casefold=utf8";
    }
    const unsigned long flags = tmpfs.readOnly ? MS_RDONLY : 0;
    if (::mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) != 0) {
        Refused("mount -t tmpfs");
        return;
    }
    mounted = true;
}

TestMount::TestMount(const std::filesystem::path& at, const ReadOnlyBind& bind) : at(at) {
    EnterOwnNamespace();
    if (::mount(bind.source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        Refused("mount --bind");
        return;
    }
    mounted = true;
    // A bind mount takes read-only only when remounted.
    if (::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        Refused("mount -o remount,bind,ro");
    }
}

TestMount::~TestMount() {
    if (mounted && ::umount2(at.c_str(), 0) != 0) {
        ::umount2(at.c_str(), MNT_DETACH);  // still in use: gone once released
    }
}

bool TestMount::Refused(const std::string& what) {
    whyNot = what + " is refused here (" + std::strerror(errno) +
             "): mounting needs root with CAP_SYS_ADMIN";
    if (mounted) {
        ::umount2(at.c_str(), MNT_DETACH);
        mounted = false;
    }
    return false;
}
