#include "cli/JsonLines.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/EntryChoice.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Line(const Json& object) {
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* TypeKey(EntryType type) {
    switch (type) {
        case EntryType::File:
            return "file";
        case EntryType::Folder:
            return "folder";
        case EntryType::HardLink:
            return "hardlink";
        case EntryType::SymbolicLink:
            return "symlink";
        case EntryType::CharacterDevice:
            return "chardev";
        case EntryType::BlockDevice:
            return "blockdev";
        case EntryType::Fifo:
            return "fifo";
        case EntryType::Socket:
            return "socket";
        case EntryType::Unknown:
            break;
    }
    return "unknown";
}

Json TextOrNull(std::string_view text) {
    return text.empty() ? Json(nullptr) : Json(std::string(text));
}

}  // namespace

std::string IsoTime(std::int64_t seconds) {
    // UTC by the proleptic Gregorian calendar, counted here rather than by
    // gmtime_r (which Windows lacks, and whose gmtime_s refuses times before
    // 1970): the year unpadded, as strftime's %Y gives it, and empty where
    // gmtime_r fails (a year beyond what struct tm holds).
    constexpr std::int64_t kDay = 86400;
    constexpr std::int64_t kBeyondAnyYear = 100'000'000'000'000'000;  // over 3e9 years
    if (seconds > kBeyondAnyYear || seconds < -kBeyondAnyYear) {
        return std::string();
    }
    const std::int64_t days = seconds / kDay - (seconds % kDay < 0 ? 1 : 0);
    const std::int64_t time = seconds - days * kDay;
    // Days since 1970-01-01 to year, month, day (Howard Hinnant's algorithm).
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year - 1900 > std::numeric_limits<int>::max() ||
        year - 1900 < std::numeric_limits<int>::min()) {
        return std::string();
    }
    const auto two = [](std::int64_t value) { return static_cast<int>(value); };
    char text[96];
    std::snprintf(text, sizeof text, "%" PRId64 "-%02d-%02dT%02d:%02d:%02dZ", year, two(month),
                  two(day), two(time / 3600), two(time / 60 % 60), two(time % 60));
    return text;
}

std::string EntryJson(const EntryInfo& entry) {
    const std::string path = entry.path.Utf8();
    Json object;
    object["path"] = path;
    object["name"] = entry.name;
    object["type"] = TypeKey(entry.type);
    object["size"] = entry.size;
    object["mtime"] = entry.modified;
    object["modified"] = IsoTime(entry.modified);
    object["app"] = TextOrNull(EntryChoice::AppOf(path));
    object["clone"] = EntryChoice::IsClone(path);
    return Line(object);
}

std::string AppJson(const std::string& app, bool clone, bool shared, std::int64_t files,
                    std::int64_t bytes) {
    Json object;
    object["app"] = TextOrNull(app);
    object["clone"] = clone;
    object["shared"] = shared;
    object["files"] = files;
    object["bytes"] = bytes;
    return Line(object);
}

std::string BackupJson(const BackupFacts& facts) {
    Json object;
    object["path"] = facts.path;
    const bool digits = !facts.version.empty() && facts.version.size() < 10 &&
                        facts.version.find_first_not_of("0123456789") == std::string::npos;
    object["version"] = digits ? Json(std::stol(facts.version)) : Json(facts.version);
    object["compressed"] = facts.compressed;
    object["encryption"] = facts.encryption;
    object["rounds"] = facts.rounds ? Json(*facts.rounds) : Json(nullptr);
    object["wrapper"] =
        facts.wrapper ? Json{{"package", facts.wrapper->package}, {"name", facts.wrapper->name}}
                      : Json(nullptr);
    if (facts.keyChecksum) {
        object["key_checksum"] = *facts.keyChecksum;
    }
    return Line(object);
}
