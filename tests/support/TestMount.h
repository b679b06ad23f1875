#pragma once

// A file system mounted for one test (Linux): a small tmpfs, to fill up or
// to make read-only, a read-only view of a folder, or the file system in an
// image file (made by its mkfs) through a loop device, which is let go with
// the mount. It is unmounted when
// the object goes, also when the test fails on the way. The first mount of
// a process moves it into a mount namespace of its own, private to it and
// the programs it starts, so that even a test killed midway leaves no mount
// behind. Mounting needs CAP_SYS_ADMIN (root in CI's container); where it is
// refused, `Mounted()` is false and `WhyNot()` says why, for GTEST_SKIP.

#include <cstdint>
#include <filesystem>
#include <string>

class TestMount {
public:
    struct Tmpfs {
        std::uint64_t bytes = 0;
        bool readOnly = false;
    };
    struct ReadOnlyBind {
        std::filesystem::path source;
    };
    struct LoopImage {
        std::filesystem::path image;
        std::string type;  // "xfs", "ext4", ...
    };

    // Mounts over `at`, an existing folder.
    TestMount(const std::filesystem::path& at, const Tmpfs& tmpfs);
    TestMount(const std::filesystem::path& at, const ReadOnlyBind& bind);
    TestMount(const std::filesystem::path& at, const LoopImage& image);
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool Mounted() const { return mounted; }
    const std::string& WhyNot() const { return whyNot; }

private:
    bool Refused(const std::string& what);

    std::filesystem::path at;
    bool mounted = false;
    std::string whyNot;
};
