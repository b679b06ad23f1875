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

std::string BackupJson(const std::string& path, const BackupHeader& header) {
    Json object;
    object["path"] = path;
    const std::string version = PrintableLine(std::string(1, header.version));
    const bool digits = !version.empty() && version.size() < 10 &&
                        version.find_first_not_of("0123456789") == std::string::npos;
    object["version"] = digits ? Json(std::stol(version)) : Json(version);
    object["compressed"] = header.compressed;
    object["encryption"] = EncryptionName(header);
    object["rounds"] = header.rounds ? Json(*header.rounds) : Json(nullptr);
    object["wrapper"] =
        header.wrapper ? Json{{"package", header.wrapper->package}, {"name", header.wrapper->name}}
                       : Json(nullptr);
    if (header.passwordAccepted) {
        object["key_checksum"] = KeyChecksumName(header);
    }
    return Line(object);
}

std::string PrintableLine(const std::string& line) {
    std::string text;
    for (const char c : line) {
        if (c == '\r') {
            break;
        }
        text.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    }
    return text;
}

std::string EncryptionName(const BackupHeader& header) {
    return header.Encrypted()     ? "AES-256"
           : header.Unencrypted() ? "none"
                                  : PrintableLine(header.encryption);
}

std::string KeyChecksumName(const BackupHeader& header) {
    if (!header.passwordAccepted) {
        return {};
    }
    return header.checksumForm == ChecksumForm::Raw ? "raw" : "utf8";
}
