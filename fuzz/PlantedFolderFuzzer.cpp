// Fuzz target: a whole extraction into an output folder that is not empty,
// but planted, before each input, with what an attacker who can write there
// would leave where the archive's files are about to go: symbolic links to a
// file or folder outside, dangling links, FIFOs and plain files.
//
// Layout, under a scratch folder of this process's own (in TMPDIR):
//   <scratch>/run/out/       the output folder, made, planted and removed for
//                            every input
//   <scratch>/run/outside/   a sibling folder that the links point into, made
//                            once and never to change
//
// Where the plants go: the input is first listed in memory (with the options
// of its extraction), and each of the first kMaxPlants paths told gets one
// plant, at the path itself or in place of its parent folder; then the
// common names (kCommonNames) get one where no path told began with them. The
// kind of each plant comes from a hash of the input and the plant's place, so
// that every input replays the same way; so does the form of the links
// (absolute or relative).
//
// After every input, abort() unless:
//   - <scratch> holds only run/, and run/ only out/ and outside/;
//   - outside/ is as it was made: the same names, types, sizes, modes,
//     modification times and link targets (a write through a planted link
//     shows there, a dangling one included, since they all point into it);
//   - every planted link that is still a link has its target;
//   - nothing under out/ is a link, FIFO or other special file that was not
//     planted, no regular file has more than one link, and every folder and
//     file resolves to a place under out/;
//   - the sink's checks hold (fuzzsupport::CountingSink).
// A FIFO opened for writing blocks until someone reads it: an extraction that
// opens a planted FIFO hangs, and shows as libFuzzer's timeout (replayed,
// as ReplayMain's --timeout).
//
// Slow inputs and chunk size: as in ExtractFuzzer.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzSupport.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/OutputFolder.h"
#include "platform/FolderAlias.h"

namespace {

namespace fs = std::filesystem;
using fuzzsupport::CheckFailed;

constexpr std::uint32_t kChunkSize = 16 * 1024;

// Plants for this many of the first paths an input's listing tells.
constexpr std::size_t kMaxPlants = 8;

// Names a backup's entries often start with, planted where no path told
// began with their first element.
constexpr std::array<std::string_view, 6> kCommonNames = {
    "apps", "apps/x", "shared", "shared/0", "a.txt", "clone",
};

enum class Plant {
    LinkToFile,      // a link to outside/file at the path
    DanglingLink,    // a link to a missing file in outside/
    Fifo,            // a FIFO at the path
    File,            // a regular file at the path
    FolderLink,      // a link to outside/folder in place of the parent
    DanglingFolder,  // a link to a missing folder in outside/, for the parent
    FifoFolder,      // a FIFO in place of the parent
    FileFolder,      // a regular file in place of the parent
};
constexpr unsigned kPlantKinds = 8;

struct Layout {
    fs::path scratch;
    fs::path run;
    fs::path out;
    fs::path outside;
    fs::path canonicalOut;
};

// What one file of outside/ is; compared whole.
struct Stamp {
    mode_t mode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    std::string linkTarget;
    bool operator==(const Stamp&) const = default;
};
using Snapshot = std::map<std::string, Stamp>;

std::string LinkTarget(const fs::path& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    return error ? std::string() : target.string();
}

std::optional<Stamp> StampOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    Stamp stamp;
    stamp.mode = info.st_mode;
    stamp.size = S_ISDIR(info.st_mode) ? 0 : info.st_size;
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    if (S_ISLNK(info.st_mode)) {
        stamp.linkTarget = LinkTarget(path);
    }
    return stamp;
}

Snapshot SnapshotOf(const fs::path& folder) {
    Snapshot snapshot;
    snapshot["."] = StampOf(folder).value_or(Stamp{});
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::optional<Stamp> stamp = StampOf(it->path());
        if (!stamp) {
            CheckFailed("cannot lstat %s", it->path().c_str());
        }
        snapshot[fs::relative(it->path(), folder).string()] = *stamp;
    }
    if (error) {
        CheckFailed("cannot walk %s: %s", folder.c_str(), error.message().c_str());
    }
    return snapshot;
}

void MakeFile(const fs::path& path, const std::string& text) {
    fuzzsupport::WriteInputFile(path, reinterpret_cast<const std::uint8_t*>(text.data()),
                                text.size());
}

// outside/: a file, a folder with a file, and the untouched state of both.
struct Outside {
    fs::path file;
    fs::path folder;
    Snapshot made;
};

const Layout& Folders() {
    static const Layout layout = [] {
        Layout l;
        l.scratch = fuzzsupport::ScratchFolder::Path();
        l.run = l.scratch / "run";
        l.out = l.run / "out";
        l.outside = l.run / "outside";
        l.canonicalOut = fuzzsupport::CanonicalOutputFolder(l.out);
        return l;
    }();
    return layout;
}

const Outside& OutsideFolder() {
    static const Outside outside = [] {
        const Layout& l = Folders();
        Outside o;
        o.file = l.outside / "file";
        o.folder = l.outside / "folder";
        std::error_code error;
        fs::create_directories(o.folder / "inner", error);
        if (error) {
            CheckFailed("cannot create %s: %s", o.folder.c_str(), error.message().c_str());
        }
        MakeFile(o.file, "outside the output folder\n");
        MakeFile(o.folder / "inner" / "kept.txt", "outside too\n");
        // Old times, so that a change made within the same clock tick shows.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
        for (const fs::path& path :
             {o.file, o.folder / "inner" / "kept.txt", o.folder / "inner", o.folder, l.outside}) {
            fs::last_write_time(path, old, error);
        }
        o.made = SnapshotOf(l.outside);
        return o;
    }();
    return outside;
}

// A 64-bit mix of the input's hash and a plant's place (splitmix64).
std::uint64_t Mix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

struct Planted {
    std::map<fs::path, std::string> links;  // link -> target
    std::set<fs::path> others;              // FIFOs and files
};

class Planter {
public:
    Planter(const Layout& layout, const Outside& outside, std::uint32_t hash)
        : layout(layout), outside(outside), hash(hash) {}

    // One plant for the relative path `relative`; nothing when its place is
    // taken or below something that is not a folder.
    void PlantFor(const std::string& relative) {
        const std::uint64_t mix = Mix((std::uint64_t{hash} << 8) ^ next++);
        Plant kind = static_cast<Plant>(mix % kPlantKinds);
        const fs::path path = layout.out / fs::path(relative).lexically_normal();
        fs::path at = path;
        if (kind >= Plant::FolderLink) {
            if (path.parent_path() == layout.out) {
                kind = static_cast<Plant>(static_cast<unsigned>(kind) - 4);  // no parent
            } else {
                at = path.parent_path();
            }
        }
        if (!MakeParents(at)) {
            return;
        }
        const bool relativeLink = (mix >> 8) & 1;
        switch (kind) {
            case Plant::LinkToFile:
                return Link(at, outside.file, relativeLink);
            case Plant::DanglingLink:
                return Link(at, layout.outside / ("missing-" + std::to_string(next)), relativeLink);
            case Plant::FolderLink:
                return Link(at, outside.folder, relativeLink);
            case Plant::DanglingFolder:
                return Link(at, layout.outside / ("missing-folder-" + std::to_string(next)),
                            relativeLink);
            case Plant::Fifo:
            case Plant::FifoFolder:
                if (::mkfifo(at.c_str(), 0644) != 0) {
                    CheckFailed("cannot make the FIFO %s: %s", at.c_str(), std::strerror(errno));
                }
                planted.others.insert(at);
                return;
            case Plant::File:
            case Plant::FileFolder:
                MakeFile(at, "planted\n");
                planted.others.insert(at);
                return;
        }
    }

    Planted Take() { return std::move(planted); }

private:
    // Makes the folders above `at` inside out/, never through anything that
    // is not a real folder; false when the way or `at` itself is taken.
    bool MakeParents(const fs::path& at) const {
        fs::path folder = layout.out;
        const fs::path relative = at.lexically_relative(layout.out);
        if (relative.empty() || *relative.begin() == "..") {
            return false;
        }
        for (auto element = relative.begin(); element != relative.end(); ++element) {
            folder /= *element;
            struct stat info {};
            const bool last = std::next(element) == relative.end();
            if (::lstat(folder.c_str(), &info) == 0) {
                if (last || !S_ISDIR(info.st_mode)) {
                    return false;
                }
                continue;
            }
            if (last) {
                return true;
            }
            if (::mkdir(folder.c_str(), 0755) != 0) {
                return false;  // a name too long for the file system, say
            }
        }
        return false;
    }

    void Link(const fs::path& at, const fs::path& target, bool relative) {
        const fs::path stored = relative ? target.lexically_relative(at.parent_path()) : target;
        std::error_code error;
        fs::create_symlink(stored, at, error);
        if (error) {
            CheckFailed("cannot link %s to %s: %s", at.c_str(), stored.c_str(),
                        error.message().c_str());
        }
        planted.links[at] = stored.string();
    }

    const Layout& layout;
    const Outside& outside;
    const std::uint32_t hash;
    std::uint32_t next = 0;
    Planted planted;
};

// Records the first paths a listing tells, in archive order.
class PathSink : public ExtractSink {
public:
    void EntryStarting(const EntryInfo& entry) override {
        if (paths.size() < kMaxPlants) {
            paths.push_back(entry.path.Utf8());
        }
    }
    std::vector<std::string> paths;
};

struct Choices {
    ExtractOptions options;
    PayloadOptions payload;
    bool password = false;
};

std::vector<std::string> ListedPaths(const std::uint8_t* data, std::size_t size,
                                     const Choices& choices) {
    PathSink sink;
    try {
        ABExtractor backup = ABExtractor::Open(
            std::make_unique<fuzzsupport::MemoryInput>(data, size),
            choices.password ? fuzzsupport::OneTimePassword() : nullptr, choices.payload);
        backup.List(choices.options, sink);
    } catch (const EngineError&) {
    }
    return sink.paths;
}

Planted PlantFor(const std::vector<std::string>& paths, const Layout& l, std::uint32_t hash) {
    Planter planter(l, OutsideFolder(), hash);
    std::set<std::string> firstElements;
    for (const std::string& path : paths) {
        firstElements.insert(path.substr(0, path.find('/')));
        planter.PlantFor(path);
    }
    for (const std::string_view name : kCommonNames) {
        if (firstElements.count(std::string(name.substr(0, name.find('/')))) == 0) {
            planter.PlantFor(std::string(name));
        }
    }
    return planter.Take();
}

void Extract(const std::uint8_t* data, std::size_t size, const Layout& l, const Choices& choices) {
    FolderAlias alias;
    const std::optional<FPath> outFolder = OutputFolderPath(l.out.string(), alias);
    if (!outFolder) {
        CheckFailed("cannot reach %s", l.out.c_str());
    }
    try {
        ABExtractor backup = ABExtractor::Open(
            std::make_unique<fuzzsupport::MemoryInput>(data, size),
            choices.password ? fuzzsupport::OneTimePassword() : nullptr, choices.payload);
        fuzzsupport::CountingSink sink;
        sink.CheckTotals(backup.Extract(*outFolder, choices.options, sink));
    } catch (const EngineError&) {
    }
}

void CheckOutside(const Layout& l) {
    fuzzsupport::ExpectOnly(l.scratch, {"run"});
    fuzzsupport::ExpectOnly(l.run, {"out", "outside"});
    const Snapshot now = SnapshotOf(l.outside);
    const Snapshot& made = OutsideFolder().made;
    for (const auto& [name, stamp] : now) {
        const auto was = made.find(name);
        if (was == made.end()) {
            CheckFailed("%s appeared in the folder outside", (l.outside / name).c_str());
        }
        if (!(was->second == stamp)) {
            CheckFailed("%s outside the output folder changed", (l.outside / name).c_str());
        }
    }
    for (const auto& [name, stamp] : made) {
        if (now.count(name) == 0) {
            CheckFailed("%s outside the output folder is gone", (l.outside / name).c_str());
        }
    }
}

void CheckOutputTree(const Layout& l, const Planted& planted) {
    for (const auto& [link, target] : planted.links) {
        struct stat info {};
        if (::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
            LinkTarget(link) != target) {
            CheckFailed("the planted link %s now points to %s, not %s", link.c_str(),
                        LinkTarget(link).c_str(), target.c_str());
        }
    }
    fuzzsupport::CheckOutputTree(
        l.out, l.canonicalOut, [&planted](const fs::path& path, const struct stat& info) {
            return S_ISLNK(info.st_mode)
                       ? planted.links.count(path) != 0
                       : S_ISFIFO(info.st_mode) && planted.others.count(path) != 0;
        });
}

Choices ChoicesOf(const std::uint8_t* data, std::size_t size, std::uint32_t hash) {
    Choices choices;
    choices.options.extractFolders = (hash & 3) == 1;
    choices.options.utf8Names = (hash & 12) != 4;
    choices.options.keepExisting = (hash & 48) == 16;
    choices.payload.chunkSize = kChunkSize;
    choices.payload.maxBlock = kChunkSize;
    choices.payload.decodeAhead = false;
    choices.password = fuzzsupport::PasswordIsAffordable(data, size);
    return choices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Layout& l = Folders();
    const std::uint32_t hash = fuzzsupport::Fnv1a(data, size);
    const Choices choices = ChoicesOf(data, size, hash);
    std::error_code error;
    fs::create_directory(l.out, error);
    if (error) {
        CheckFailed("cannot create %s: %s", l.out.c_str(), error.message().c_str());
    }
    const Planted planted = PlantFor(ListedPaths(data, size, choices), l, hash);

    Extract(data, size, l, choices);

    CheckOutside(l);
    CheckOutputTree(l, planted);
    fs::remove_all(l.out, error);
    if (error) {
        CheckFailed("cannot remove %s: %s", l.out.c_str(), error.message().c_str());
    }
    return 0;
}
