#include "TestMount.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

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
    const std::string options = "size=" + std::to_string(tmpfs.bytes) + ",mode=0755";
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

TestMount::TestMount(const std::filesystem::path& at, const LoopImage& image) : at(at) {
    EnterOwnNamespace();
    const int backing = ::open(image.image.c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0) {
        Refused("opening " + image.image.string());
        return;
    }
    // Other processes take loop devices too: a device taken between the
    // question and the set-up is asked for again.
    std::string device;
    int loop = -1;
    for (int attempt = 0; attempt < 8 && loop < 0; ++attempt) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int number = control < 0 ? -1 : ::ioctl(control, LOOP_CTL_GET_FREE);
        if (control >= 0) {
            ::close(control);
        }
        if (number < 0) {
            break;
        }
        device = "/dev/loop" + std::to_string(number);
        loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            break;
        }
        // Autoclear: the device is let go once nothing holds it, the mount
        // included, also when the test is killed.
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            ::close(loop);
            loop = -1;
        }
    }
    ::close(backing);
    if (loop < 0) {
        Refused("setting up a loop device");
        return;
    }
    if (::mount(device.c_str(), at.c_str(), image.type.c_str(), 0, nullptr) != 0) {
        Refused("mount -t " + image.type);
    } else {
        mounted = true;
    }
    ::close(loop);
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
