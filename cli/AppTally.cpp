#include "cli/AppTally.h"

#include "cli/EntryChoice.h"
#include "cli/Gettext.h"
#include "cli/JsonLines.h"
#include "engine/TextCatalog.h"

void AppTally::Add(std::string_view path, std::int64_t size) {
    const std::string_view app = EntryChoice::AppOf(path);
    const Key key = !app.empty() ? Key{Place::App, std::string(app), EntryChoice::IsClone(path)}
                    : path.starts_with("shared/") ? Key{Place::Shared, std::string(), false}
                                                  : Key{Place::Other, std::string(), false};
    Count& count = counts[key];
    ++count.files;
    count.bytes += size;
}

std::vector<std::string> AppTally::Lines(bool json) const {
    std::vector<std::string> lines;
    for (const auto& [key, count] : counts) {
        const auto& [place, app, clone] = key;
        if (json) {
            lines.push_back(AppJson(app, clone, place == Place::Shared, count.files, count.bytes));
            continue;
        }
        std::string what = place == Place::Shared  ? Tr("shared storage")
                           : place == Place::Other ? Tr("other entries")
                           : clone                 ? FillIn(Tr("%1 (clone)"), {app})
                                                   : app;
        const std::string files = std::to_string(count.files);
        const std::string bytes = std::to_string(count.bytes);
        lines.push_back(what + "\t" +
                        FillIn(count.files == 1 ? Tr("%1 file") : Tr("%1 files"), {files}) + "\t" +
                        FillIn(count.bytes == 1 ? Tr("%1 byte") : Tr("%1 bytes"), {bytes}));
    }
    return lines;
}
