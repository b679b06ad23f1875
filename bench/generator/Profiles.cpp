#include "Profiles.h"

#include <array>
#include <stdexcept>

#include "ProfileBuilder.h"
#include "TextPieces.h"

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

constexpr std::array<const char*, 20> kPackages = {"com.android.providers.contacts",
                                                   "com.android.providers.telephony",
                                                   "com.android.calendar",
                                                   "com.android.deskclock",
                                                   "com.android.settings",
                                                   "com.example.notes",
                                                   "com.example.messenger",
                                                   "com.example.mail",
                                                   "com.example.music.player",
                                                   "com.example.gallery",
                                                   "com.example.browser",
                                                   "com.example.maps.offline",
                                                   "com.example.fitness.tracker",
                                                   "com.example.banking",
                                                   "com.example.weather",
                                                   "com.example.podcasts",
                                                   "com.example.reader",
                                                   "com.example.shop",
                                                   "com.example.games.puzzle",
                                                   "com.example.translate"};
constexpr char kSharedStorage[] = "com.android.sharedstoragebackup";

// `total` spread over `parts`, the remainder to the first ones.
std::uint64_t Share(std::uint64_t total, std::size_t parts, std::size_t index) {
    return total / parts + (index < total % parts ? 1 : 0);
}

ContentKind SmallTextKind(Xoshiro& rng) {
    static constexpr std::array<ContentKind, 4> kinds = {ContentKind::Prose, ContentKind::Json,
                                                         ContentKind::Log, ContentKind::Xml};
    return kinds[rng.Below(kinds.size())];
}

const char* Extension(ContentKind kind) {
    switch (kind) {
        case ContentKind::Json:
            return "json";
        case ContentKind::Log:
            return "log";
        case ContentKind::Xml:
            return "xml";
        default:
            return "txt";
    }
}

// One app's small files: f/ (text, JSON, logs, now and then a long path),
// db/ (database files and their journals) and sp/ (preferences).
void AddSmallAppFiles(ProfileBuilder& builder, const std::string& app, std::uint64_t count,
                      std::uint64_t low, std::uint64_t high) {
    Xoshiro& rng = builder.Random();
    const std::uint64_t databases = count / 10;
    const std::uint64_t preferences = count / 10;
    const std::uint64_t files = count - databases - preferences;
    for (std::uint64_t i = 0; i < files; ++i) {
        const ContentKind kind = SmallTextKind(rng);
        std::string folder = app + "/f";
        if (i % 8 != 0) {
            folder += "/" + text_pieces::Word(rng);
        }
        const std::string path = rng.Percent(1) ? builder.LongPath(app + "/f")
                                                : folder + "/" + builder.FileName(Extension(kind));
        builder.Add(path, rng.Between(low, high), kind);
    }
    for (std::uint64_t i = 0; i < databases; ++i) {
        const std::string name = text_pieces::Word(rng) + "_" + std::to_string(i) + ".db";
        builder.Add(app + "/db/" + name, (rng.Between(low, high) + 4095) / 4096 * 4096,
                    ContentKind::Database);
    }
    for (std::uint64_t i = 0; i < preferences; ++i) {
        builder.Add(app + "/sp/" + text_pieces::Word(rng) + "_preferences.xml",
                    rng.Between(low, high), ContentKind::Xml);
    }
}

std::vector<FileEntry> Mixed(double scale) {
    ProfileBuilder builder(0x6d697865640001, scale);
    Xoshiro& rng = builder.Random();
    const std::uint64_t small = builder.Count(20000);
    const std::uint64_t medium = builder.Count(280);
    for (std::size_t i = 0; i < kPackages.size(); ++i) {
        const std::string package = kPackages[i];
        const std::string app = "apps/" + package;
        builder.AddManifest(package);
        builder.Add(app + "/a/base.apk", builder.SizeBetween(512 * KiB, 2 * MiB),
                    ContentKind::Partly);
        AddSmallAppFiles(builder, app, Share(small, kPackages.size(), i), 200, 16 * KiB);
        const std::uint64_t mediumHere = Share(medium, kPackages.size(), i);
        for (std::uint64_t m = 0; m < mediumHere; ++m) {
            if (m % 2 == 0) {
                builder.Add(app + "/db/" + text_pieces::Word(rng) + "_cache.db",
                            builder.SizeBetween(64 * KiB, 2 * MiB) / 4096 * 4096 + 4096,
                            ContentKind::Database);
            } else {
                builder.Add(app + "/ef/" + builder.FileName("bin"),
                            builder.SizeBetween(64 * KiB, 2 * MiB), ContentKind::Partly);
            }
        }
        if (package == "com.example.messenger") {
            for (int v = 0; v < 3; ++v) {
                builder.Add(app + "/ef/Media/Video/VID-20240301-WA00" + std::to_string(v) + ".mp4",
                            builder.SizeBetween(16 * MiB, 64 * MiB), ContentKind::Media);
            }
        }
    }
    // Shared storage comes last: photos and videos, and a few documents.
    builder.AddManifest(kSharedStorage);
    for (std::uint64_t i = 0, photos = builder.Count(20); i < photos; ++i) {
        builder.Add("shared/0/DCIM/Camera/IMG_20240301_1200" + std::to_string(10 + i) + ".jpg",
                    builder.SizeBetween(1 * MiB, 2 * MiB), ContentKind::Media);
    }
    for (std::uint64_t i = 0, videos = builder.Count(12); i < videos; ++i) {
        builder.Add("shared/0/DCIM/Camera/VID_20240302_0900" + std::to_string(10 + i) + ".mp4",
                    builder.SizeBetween(16 * MiB, 64 * MiB), ContentKind::Media);
    }
    builder.Add("shared/0/Documents/Überweisung März 2024.pdf", builder.Size(300 * KiB),
                ContentKind::Partly);
    builder.Add("shared/0/Documents/会议记录/季度总结.txt", 9 * KiB, ContentKind::Prose);
    builder.Add("shared/0/Pictures/Screenshots/Снимок экрана 2024-03-01.png",
                builder.Size(700 * KiB), ContentKind::Media);
    return builder.Take();
}

std::vector<FileEntry> Small(double scale) {
    ProfileBuilder builder(0x736d616c6c0001, scale);
    Xoshiro& rng = builder.Random();
    const std::uint64_t total = builder.Count(200000);
    constexpr std::size_t kApps = kPackages.size();
    for (std::size_t i = 0; i < kApps; ++i) {
        const std::string package = kPackages[i];
        const std::string app = "apps/" + package;
        builder.AddManifest(package);
        const std::uint64_t count = Share(total, kApps, i);
        // About fifty files a folder, folders two deep.
        std::string folder;
        for (std::uint64_t n = 0; n < count; ++n) {
            if (n % 50 == 0) {
                folder = app + "/f/" + text_pieces::Word(rng) + "/" + text_pieces::Word(rng) + "_" +
                         std::to_string(n / 50);
            }
            const ContentKind kind = SmallTextKind(rng);
            builder.Add(folder + "/" + builder.FileName(Extension(kind)), rng.Between(512, 4 * KiB),
                        kind);
        }
    }
    return builder.Take();
}

std::vector<FileEntry> Compressible(double scale) {
    ProfileBuilder builder(0x636f6d70720001, scale);
    Xoshiro& rng = builder.Random();
    static constexpr std::array<ContentKind, 4> kinds = {ContentKind::Log, ContentKind::Json,
                                                         ContentKind::Xml, ContentKind::Prose};
    const std::uint64_t total = builder.Count(256);
    constexpr std::size_t kApps = 4;
    for (std::size_t i = 0; i < kApps; ++i) {
        const std::string package = kPackages[i * 5];
        builder.AddManifest(package);
        for (std::uint64_t n = 0, count = Share(total, kApps, i); n < count; ++n) {
            const ContentKind kind = kinds[rng.Below(kinds.size())];
            builder.Add("apps/" + package + "/f/" + Extension(kind) + "/" +
                            builder.FileName(Extension(kind)),
                        builder.SizeBetween(1 * MiB, 7 * MiB), kind);
        }
    }
    return builder.Take();
}

std::vector<FileEntry> Large(double scale) {
    ProfileBuilder builder(0x6c617267650001, scale);
    builder.AddManifest(kSharedStorage);
    for (std::uint64_t i = 0, count = builder.Count(4); i < count; ++i) {
        builder.Add("shared/0/Movies/Holiday_2024_part" + std::to_string(i + 1) + ".mp4",
                    builder.Size(256 * MiB), ContentKind::MediaMixed);
    }
    return builder.Take();
}

std::vector<FileEntry> Zeros(double scale, std::uint64_t zerosBytes) {
    ProfileBuilder builder(0x7a65726f730001, scale);
    // A disk image that was never written to, as an emulator or a VM app
    // leaves behind, and a small file after it, so that an extractor has to
    // get past the whole image to finish.
    builder.Add("shared/0/Download/blank_disk.img", builder.Size(zerosBytes), ContentKind::Zeros);
    builder.Add("shared/0/Download/blank_disk_notes.txt", 6 * KiB, ContentKind::Prose);
    return builder.Take();
}

// Many folders with long paths: 200,000 folders at the third level, each
// with one tiny file, below names of 240 bytes, so that every path is about
// 780 bytes. For the writer's memory, which must not grow with the paths.
std::vector<FileEntry> Folders(double scale) {
    ProfileBuilder builder(0x666f6c64657201, scale);
    const std::string pad(236, 'p');
    for (std::uint64_t i = 0, count = builder.Count(200000); i < count; ++i) {
        const std::string path = "apps/f/d" + std::to_string(i / 10000 + 100) + pad + "/e" +
                                 std::to_string(i / 100 % 100 + 100) + pad + "/g" +
                                 std::to_string(i + 1000000) + pad + "/x";
        builder.Add(path, 1 + i % 64, ContentKind::Prose);
    }
    return builder.Take();
}

// A million tiny files in 1,000 folders, a folder's files together.
std::vector<FileEntry> Tiny(double scale) {
    ProfileBuilder builder(0x74696e7901, scale);
    const std::uint64_t count = builder.Count(1000000);
    for (std::uint64_t i = 0; i < count; ++i) {
        builder.Add(
            "apps/t/folder" + std::to_string(i * 1000 / count) + "/file" + std::to_string(i),
            i % 100, ContentKind::Prose);
    }
    return builder.Take();
}

}  // namespace

bool IsProfileName(const std::string& name) {
    return name == "mixed" || name == "small" || name == "compressible" || name == "large" ||
           name == "zeros" || name == "folders" || name == "tiny";
}

std::vector<FileEntry> BuildProfile(const std::string& name, const ProfileSettings& settings) {
    const double scale = settings.scale;
    if (name == "mixed") {
        return Mixed(scale);
    }
    if (name == "small") {
        return Small(scale);
    }
    if (name == "compressible") {
        return Compressible(scale);
    }
    if (name == "large") {
        return Large(scale);
    }
    if (name == "zeros") {
        return Zeros(scale, settings.zerosBytes);
    }
    if (name == "folders") {
        return Folders(scale);
    }
    if (name == "tiny") {
        return Tiny(scale);
    }
    throw std::invalid_argument("unknown profile " + name);
}

int CompressionLevel(const std::string& name) {
    return name == "zeros" ? 6 : 9;
}
