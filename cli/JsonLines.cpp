#include "cli/JsonLines.h"

#include <ctime>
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
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) {
        return std::string();
    }
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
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
    return Line(object);
}
