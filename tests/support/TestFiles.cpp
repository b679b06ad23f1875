/*
 * Gives tests their scratch folders and the means to fill, list, stamp and compare what lies in
 * them. A TempFolder owns a randomly named folder from construction until its destructor reopens
 * permissions and deletes the tree. The other functions share no state and work on the paths they
 * are given. Stamps and comparison have separate Windows and POSIX code, since times come from
 * different system calls and holes are looked up with lseek.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Gives the owner full access to `dir` and to every folder below it, so that a
// test which removed permissions does not leave an undeletable tree behind.
void OpenUpTree(const fs::path& dir) {
    std::error_code ec;
    // The root has to be opened up before the iterator is made, which already needs to list it.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    // The iterator descends on increment, after the loop body has run, so a locked folder gets its
    // permissions back before it is entered.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        // symlink_status does not follow links, so a link to a folder outside the tree leaves that
        // folder's permissions alone.
        if (it->symlink_status(statusError).type() == fs::file_type::directory) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, statusError);
        }
    }
}

}  // namespace

fs::path MakeTempFolder(const std::string& prefix) {
    // A new folder of a random name, made with create_directory, which fails
    // rather than reusing a folder that exists.
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", random());
        const fs::path candidate = base / (prefix + "-" + suffix);
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            return candidate;
        }
        // False without an error means that the folder already exists, so the loop tries another
        // suffix; a real error would recur and ends it at once.
        if (error) {
            throw std::system_error(error, "cannot make " + candidate.string());
        }
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
}

TempFolder::TempFolder() : path(MakeTempFolder("dravik-test")) {}

TempFolder::~TempFolder() {
    // Entries in a folder without write permission could not be removed, so permissions come
    // first. The error_code overload then keeps a failed removal from throwing out of the
    // destructor.
    OpenUpTree(path);
    std::error_code ec;
    fs::remove_all(path, ec);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    // A bare file name has an empty parent path, which create_directories is not to be given.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ListTree(const std::filesystem::path& root) {
    std::vector<std::string> paths;
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        return paths;
    }
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        // UTF-8 on every system (the narrow form on Windows is the ANSI code page).
        const std::u8string utf8 = item.path().lexically_relative(root).generic_u8string();
        std::string relative(utf8.begin(), utf8.end());
        // is_directory follows links, hence the second test: a link to a folder is listed without
        // the slash, and the iterator does not descend into it.
        if (item.is_directory() && !item.is_symlink()) {
            relative += '/';
        }
        paths.push_back(relative);
    }
    // Directory iteration has no specified order; sorting lets tests compare whole lists.
    std::sort(paths.begin(), paths.end());
    return paths;
}

#ifdef _WIN32

FileStamp StampOf(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(fs::absolute(path).wstring().c_str(), GetFileExInfoStandard, &data)) {
        return {};
    }
    const auto seconds = [](const FILETIME& time) {
        const auto ticks = static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                                     time.dwLowDateTime);
        // For example, 132444736000000000 ticks are 13244473600 seconds since 1601, which gives
        // 1600000000 since 1970.
        return ticks / 10'000'000 - 11'644'473'600;  // 100 ns units since 1601
    };
    return {
        static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow),
        seconds(data.ftLastAccessTime), seconds(data.ftLastWriteTime)};
}

#else

FileStamp StampOf(const fs::path& path) {
    struct stat info {};
    // stat follows symbolic links, so a link yields the stamp of its target.
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {info.st_size, info.st_atim.tv_sec, info.st_mtim.tv_sec};
}

#endif

namespace {

#ifndef _WIN32
// Where the next data of `file` at or after `offset` begins: the end when
// only a hole is left.
std::int64_t NextData(int file, std::int64_t offset, std::int64_t end) {
    const off_t data = ::lseek(file, offset, SEEK_DATA);
    return data < 0 ? end : std::min<std::int64_t>(data, end);
}
#endif

}  // namespace

bool SameFileBytes(const fs::path& a, const fs::path& b) {
    const auto size = static_cast<std::int64_t>(fs::file_size(a));
    // With equal sizes, one offset and one end serve both files below.
    if (static_cast<std::int64_t>(fs::file_size(b)) != size) {
        return false;
    }
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    if (!left || !right) {
        return false;
    }
#ifndef _WIN32
    const int leftFile = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int rightFile = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    std::vector<char> one(std::size_t{1} << 20);
    std::vector<char> other(one.size());
    bool same = true;
    for (std::int64_t offset = 0; same && offset < size;) {
#ifndef _WIN32
        // Takes the earlier of the two data starts: with data at 4096 in one file and 8192 in the
        // other, comparing resumes at 4096. What is skipped is a hole in both and reads as zeros;
        // data facing a hole is still compared.
        offset = std::min(NextData(leftFile, offset, size), NextData(rightFile, offset, size));
        if (offset >= size) {
            break;
        }
#endif
        // At most 1 MiB a round: a file of 2.5 MiB without holes takes two full pieces and one of
        // 524288 bytes.
        const auto piece = static_cast<std::streamsize>(
            std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(one.size())));
        left.seekg(offset);
        right.seekg(offset);
        left.read(one.data(), piece);
        right.read(other.data(), piece);
        // A short read counts as a difference. Only `piece` bytes are compared, since the buffers
        // may hold older bytes beyond them.
        same = left.gcount() == piece && right.gcount() == piece &&
               std::equal(one.begin(), one.begin() + piece, other.begin());
        offset += piece;
    }
#ifndef _WIN32
    ::close(leftFile);
    ::close(rightFile);
#endif
    return same;
}
