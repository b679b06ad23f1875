// What already stands in the output folder never leads a write elsewhere: a
// symbolic link, FIFO, device or socket planted where a folder or a file goes
// keeps the entries out (said once for a folder) and is left as it was, and
// nothing outside the output folder changes; a link where a file goes is
// replaced as a name.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <map>
#include <optional>

#include "ExtractorFixture.h"
#include "TestMount.h"
#include "platform/InTheWay.h"

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

enum class Planted { Link, Fifo, Socket, Device };
// Where it stands: the first folder of the entries' paths, a folder three
// levels down, or the entry's own name.
enum class Place { Folder, DeepFolder, Name };
// How the entries come: small files (the writer lanes), large ones (around
// the page cache), copies of a hard link's file, and folder entries.
enum class Shape { Small, Large, HardLinkCopy, FolderEntry };

struct PlantedCase {
    Planted planted;
    Place place;
    Shape shape;
    bool keepExisting;
};

const char* PlantedName(Planted planted) {
    switch (planted) {
        case Planted::Link:
            return "Link";
        case Planted::Fifo:
            return "Fifo";
        case Planted::Socket:
            return "Socket";
        case Planted::Device:
            return "Device";
    }
    return "";
}

int PlantedCode(Planted planted) {
    switch (planted) {
        case Planted::Link:
            return kLinkInTheWay;
        case Planted::Fifo:
            return kFifoInTheWay;
        case Planted::Socket:
            return kSocketInTheWay;
        case Planted::Device:
            return kDeviceInTheWay;
    }
    return 0;
}

// A socket bound at `path`, its descriptor closed again (the name stays).
void BindSocket(const fs::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    ASSERT_LT(text.size(), sizeof address.sun_path) << text;
    text.copy(address.sun_path, text.size());
    EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << text;
    ::close(socket);
}

// Every path below `root` with what it is and holds, links by their target.
std::map<std::string, std::string> TreeSnapshot(const fs::path& root) {
    std::map<std::string, std::string> seen;
    for (const std::string& relative : ListTree(root)) {
        const fs::path path = root / relative;
        const fs::file_status status = fs::symlink_status(path);
        std::string& what = seen[relative];
        if (fs::is_symlink(status)) {
            what = "link to " + fs::read_symlink(path).string();
        } else if (fs::is_regular_file(status)) {
            what = "file " + ReadFile(path);
        } else {
            what = "type " + std::to_string(static_cast<int>(status.type()));
        }
    }
    return seen;
}

class PlantedTest : public ExtractorFixture, public ::testing::WithParamInterface<PlantedCase> {
protected:
    // The output folder, in a tmpfs of its own when a device node is needed
    // (made nowhere else); false, with `skip` said, when that cannot be.
    bool Prepare(std::string& skip) {
        if (GetParam().planted == Planted::Device) {
            if (geteuid() != 0) {
                skip = "a device node needs root";
                return false;
            }
            fs::create_directories(dir / "mount");
            mount.emplace(dir / "mount", TestMount::Tmpfs{16u << 20});
            if (!mount->Mounted()) {
                skip = mount->WhyNot();
                return false;
            }
            out = dir / "mount" / "out";
            outside = dir / "mount" / "outside";
        }
        fs::create_directories(out);
        fs::create_directories(outside / "sub");
        WriteFile(outside / "x", "outside");
        WriteFile(outside / "sub" / "x", "outside below");
        return true;
    }

    // Plants the thing at `path`; a link leads to the folder outside (or,
    // for a name, to the file there).
    void Plant(const fs::path& path, bool forName) {
        fs::create_directories(path.parent_path());
        switch (GetParam().planted) {
            case Planted::Link:
                fs::create_symlink(forName ? outside / "x" : outside, path);
                break;
            case Planted::Fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
                break;
            case Planted::Socket:
                BindSocket(path);
                break;
            case Planted::Device:
                ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                break;
        }
    }

    std::optional<TestMount> mount;
    fs::path outside = dir / "outside";
};

TEST_P(PlantedTest, NothingIsWrittenThroughWhatStandsInTheOutputFolder) {
    const PlantedCase& c = GetParam();
    std::string skip;
    if (!Prepare(skip)) {
        GTEST_SKIP() << skip;
    }
    // The entries' folder, the planted thing's path and the folder an
    // entry that fails for it names.
    const std::string folder = c.place == Place::DeepFolder ? "a/b/c/d" : "apps/x";
    const std::string planted = c.place == Place::Folder       ? "apps"
                                : c.place == Place::DeepFolder ? "a/b/c"
                                                               : folder;
    Plant(out / planted, c.place == Place::Name);
    WriteFile(out / "kept.txt", "from before");
    const auto before = TreeSnapshot(outside);

    const std::string data = c.shape == Shape::Large ? std::string(1100000, 'L') : "entry";
    std::vector<TarEntry> entries{TarEntry::File("source.bin", data)};
    std::vector<std::string> names;  // the entries that meet the planted thing
    switch (c.shape) {
        case Shape::Small:
        case Shape::Large:
            names = c.place == Place::Name ? std::vector<std::string>{folder}
                                           : std::vector<std::string>{folder + "/x", folder + "/y"};
            for (const std::string& name : names) {
                entries.push_back(TarEntry::File(name, data));
            }
            break;
        case Shape::HardLinkCopy:
            names = c.place == Place::Name ? std::vector<std::string>{folder}
                                           : std::vector<std::string>{folder + "/x", folder + "/y"};
            for (const std::string& name : names) {
                entries.push_back(TarEntry::HardLink(name, "source.bin"));
            }
            break;
        case Shape::FolderEntry:
            options.extractFolders = true;
            names = {folder + "/", folder + "/z/"};
            entries.push_back(TarEntry::Folder(folder + "/"));
            entries.push_back(TarEntry::Folder(folder + "/z/"));
            break;
    }
    entries.push_back(TarEntry::File("kept.txt", "from the backup"));
    entries.push_back(TarEntry::File("after.txt", "after"));
    options.keepExisting = c.keepExisting;
    ASSERT_TRUE(OpenTar(entries));
    Extract();

    // The run goes on past it, whatever stood there.
    EXPECT_EQ(ReadFile(out / "after.txt"), "after");
    EXPECT_EQ(ReadFile(out / "source.bin"), data);
    EXPECT_EQ(ReadFile(out / "kept.txt"), c.keepExisting ? "from before" : "from the backup");
    EXPECT_EQ(TreeSnapshot(outside), before);

    const bool replaceable = c.place == Place::Name && c.planted == Planted::Link;
    if (replaceable && c.shape != Shape::FolderEntry) {
        // A link where a file goes is a name like any other: replaced, or
        // kept when asked.
        const EntryOutcome* outcome = sink.Find(folder);
        ASSERT_NE(outcome, nullptr);
        if (c.keepExisting) {
            EXPECT_EQ(outcome->skip, SkipReason::ExistingKept);
            EXPECT_TRUE(fs::is_symlink(out / planted));
        } else {
            EXPECT_EQ(outcome->kind, OutcomeKind::Written);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / planted)));
            EXPECT_EQ(ReadFile(out / planted), data);
        }
        EXPECT_EQ(totals.failed, 0);
        return;
    }
    // Everything else stays as it was, and every entry it meets fails for it.
    const fs::file_type type = fs::symlink_status(out / planted).type();
    EXPECT_EQ(type, c.planted == Planted::Link     ? fs::file_type::symlink
                    : c.planted == Planted::Fifo   ? fs::file_type::fifo
                    : c.planted == Planted::Socket ? fs::file_type::socket
                                                   : fs::file_type::character);
    for (const std::string& name : names) {
        const EntryOutcome* outcome = sink.Find(name);
        ASSERT_NE(outcome, nullptr) << name;
        EXPECT_EQ(outcome->kind, OutcomeKind::Failed) << name;
        EXPECT_EQ(outcome->systemError, PlantedCode(c.planted)) << name;
        // A folder in the way is named with the entries below it; the
        // entry's own name is no folder.
        const bool asFolder = c.place != Place::Name || c.shape == Shape::FolderEntry;
        EXPECT_EQ(outcome->folder.Utf8(), asFolder ? planted : "") << name;
    }
    EXPECT_EQ(totals.failed, static_cast<std::int64_t>(names.size()));
    if (c.place != Place::Name || c.shape == Shape::FolderEntry) {
        ASSERT_EQ(totals.unmadeFolders.size(), 1u);
        EXPECT_EQ(totals.unmadeFolders[0].path.Utf8(), planted);
        EXPECT_EQ(totals.unmadeFolders[0].systemError, PlantedCode(c.planted));
        EXPECT_EQ(totals.unmadeFolders[0].entries, static_cast<std::int64_t>(names.size()));
    } else {
        EXPECT_TRUE(totals.unmadeFolders.empty());
    }
}

std::vector<PlantedCase> AllCases() {
    std::vector<PlantedCase> cases;
    for (const Planted planted : {Planted::Link, Planted::Fifo, Planted::Socket, Planted::Device}) {
        for (const Place place : {Place::Folder, Place::DeepFolder, Place::Name}) {
            for (const Shape shape :
                 {Shape::Small, Shape::Large, Shape::HardLinkCopy, Shape::FolderEntry}) {
                for (const bool keep : {false, true}) {
                    cases.push_back({planted, place, shape, keep});
                }
            }
        }
    }
    return cases;
}

std::string PlantedCaseName(const ::testing::TestParamInfo<PlantedCase>& info) {
    const PlantedCase& c = info.param;
    static const char* const kPlaces[] = {"AtAFolder", "AtADeepFolder", "AtTheName"};
    static const char* const kShapes[] = {"Small", "Large", "HardLinkCopy", "FolderEntry"};
    return std::string(PlantedName(c.planted)) + kPlaces[static_cast<int>(c.place)] +
           kShapes[static_cast<int>(c.shape)] + (c.keepExisting ? "Kept" : "");
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedTest, ::testing::ValuesIn(AllCases()), PlantedCaseName);

#endif  // _WIN32

// Makes `link` a symbolic link to the folder `target`; false where the
// system makes none for this process.
bool MakeFolderLink(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
    // Wine answers success for a folder's link and makes none: only a link
    // that is there counts.
    return CreateSymbolicLinkW(
               link.c_str(), target.c_str(),
               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
           fs::is_symlink(link);
#else
    fs::create_symlink(target, link);
    return true;
#endif
}

// On every system where a link to a folder can be made (Windows: a
// directory symbolic link; Wine makes none): a link where a folder goes, at the top and deeper
// down, keeps every entry below it out, small, large or copied, and the folder it leads to is as it
// was.
TEST_F(ExtractorFixture, ALinkWhereAFolderGoesKeepsTheEntriesBelowItOut) {
    const fs::path outside = dir / "outside";
    WriteFile(outside / "x", "outside");
    fs::create_directories(out / "a" / "b");
    if (!MakeFolderLink(outside, out / "apps") || !MakeFolderLink(outside, out / "a" / "b" / "c")) {
        GTEST_SKIP() << "this process may not make symbolic links";
    }
    const std::string large(1100000, 'L');
    ASSERT_TRUE(OpenTar({TarEntry::File("source", "s"), TarEntry::File("apps/x", "small"),
                         TarEntry::File("a/b/c/x", large), TarEntry::HardLink("apps/y", "source"),
                         TarEntry::File("after", "a")}));
    EXPECT_EQ(Extract(), 2);
    for (const char* name : {"apps/x", "a/b/c/x", "apps/y"}) {
        const EntryOutcome* outcome = sink.Find(name);
        ASSERT_NE(outcome, nullptr) << name;
        EXPECT_EQ(outcome->kind, OutcomeKind::Failed) << name;
        EXPECT_EQ(outcome->systemError, kLinkInTheWay) << name;
    }
    ASSERT_EQ(totals.unmadeFolders.size(), 2u);
    EXPECT_EQ(totals.unmadeFolders[0].path.Utf8(), "apps");
    EXPECT_EQ(totals.unmadeFolders[0].entries, 2);
    EXPECT_EQ(totals.unmadeFolders[1].path.Utf8(), "a/b/c");
    EXPECT_EQ(ListTree(outside), (std::vector<std::string>{"x"}));
    EXPECT_EQ(ReadFile(outside / "x"), "outside");
    EXPECT_EQ(ReadFile(out / "after"), "a");
}

}  // namespace
