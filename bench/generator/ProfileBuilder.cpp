#include "ProfileBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "TextPieces.h"

namespace {

constexpr std::int64_t kFirstTime = 1709251200;  // 2024-03-01
constexpr std::uint64_t kTimeSpread = 30 * 86400;
constexpr std::uint64_t kSmallLimit = 64 * 1024;

// Names users and apps really give files, in several scripts.
constexpr std::array<const char*, 10> kNonAsciiWords = {
    "照片", "会议记录", "Überweisung_März", "résumé",    "документ",
    "日記", "사진",     "Fotoğraf",         "café_menü", "ملاحظات"};

std::string WithNumber(const std::string& path, std::uint64_t number) {
    const std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        dot = path.size();
    }
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

}  // namespace

ProfileBuilder::ProfileBuilder(std::uint64_t seed, double scale) : rng(seed), scale(scale) {}

std::uint64_t ProfileBuilder::Count(std::uint64_t full) const {
    return std::max<std::uint64_t>(1, std::llround(static_cast<double>(full) * scale));
}

std::uint64_t ProfileBuilder::Size(std::uint64_t full) const {
    if (full <= kSmallLimit || scale >= 1.0) {
        return full;
    }
    return std::max<std::uint64_t>(1024, std::llround(static_cast<double>(full) * scale));
}

std::uint64_t ProfileBuilder::SizeBetween(std::uint64_t low, std::uint64_t high) {
    return Size(rng.Between(low, high));
}

void ProfileBuilder::Add(const std::string& path, std::uint64_t size, ContentKind kind) {
    std::string unique = path;
    for (std::uint64_t number = 2; !taken.insert(unique).second; ++number) {
        unique = WithNumber(path, number);
    }
    const std::uint64_t seed = rng.Next();
    const auto mtime = kFirstTime + static_cast<std::int64_t>(rng.Below(kTimeSpread));
    entries.push_back(FileEntry{std::move(unique), size, kind, seed, mtime});
}

void ProfileBuilder::AddManifest(const std::string& package) {
    Add("apps/" + package + "/_manifest", rng.Between(600, 2500), ContentKind::Prose);
}

std::string ProfileBuilder::FileName(const std::string& extension) {
    std::string name = text_pieces::Word(rng);
    if (rng.Percent(3)) {
        name += '_';
        name += kNonAsciiWords[rng.Below(kNonAsciiWords.size())];
    }
    return name + "_" + std::to_string(++counter) + "." + extension;
}

std::string ProfileBuilder::LongPath(const std::string& folder) {
    std::string path = folder + "/cache/image_manager_disk_cache/";
    if (rng.Percent(50)) {
        // A long last element: no ustar prefix split can hold it.
        path += "thumbnail";
        while (path.size() - folder.size() < 150) {
            path += '_';
            path += text_pieces::Word(rng);
        }
        return path + ".webp";
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 64; ++i) {
        path += kHex[rng.Below(16)];
    }
    return path + ".0";
}
