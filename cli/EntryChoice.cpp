#include "cli/EntryChoice.h"

#include "cli/Gettext.h"
#include "cli/ShellPattern.h"
#include "engine/TextCatalog.h"

namespace {

constexpr std::string_view kApps = "apps/";
constexpr std::string_view kClone = "clone/";

std::string Normalised(std::string pattern) {
    while (pattern.starts_with("./")) {
        pattern.erase(0, 2);
    }
    while (pattern.starts_with('/')) {
        pattern.erase(0, 1);
    }
    while (pattern.size() > 1 && pattern.ends_with('/')) {
        pattern.pop_back();
    }
    return pattern;
}

}  // namespace

EntryChoice::EntryChoice(const std::vector<std::string>& patternsGiven,
                         const std::vector<std::string>& appsGiven) {
    for (const std::string& given : patternsGiven) {
        patterns.push_back({given, Normalised(given)});
    }
    for (const std::string& given : appsGiven) {
        apps.push_back({given, Normalised(given)});
    }
}

bool EntryChoice::PatternMatches(const std::string& pattern, std::string_view path) {
    // The whole path, or one of the folders it lies in.
    std::string part(path);
    for (;;) {
        if (ShellPatternMatches(pattern, part)) {
            return true;
        }
        const std::size_t slash = part.rfind('/');
        if (slash == std::string::npos) {
            return false;
        }
        part.resize(slash);
    }
}

bool EntryChoice::Wants(std::string_view path) {
    bool wanted = !Narrows();
    for (Wanted& pattern : patterns) {
        if (PatternMatches(pattern.pattern, path)) {
            pattern.matched = wanted = true;
        }
    }
    const std::string app(AppOf(path));
    if (!app.empty()) {
        for (Wanted& wantedApp : apps) {
            if (ShellPatternMatches(wantedApp.pattern, app)) {
                wantedApp.matched = wanted = true;
            }
        }
    }
    return wanted;
}

std::function<bool(FPath&)> EntryChoice::Filter() {
    if (!Narrows()) {
        return nullptr;
    }
    return [this](FPath& path) { return Wants(path.Utf8()); };
}

std::vector<std::string> EntryChoice::Unmatched(const std::vector<Wanted>& wanted) {
    std::vector<std::string> unmatched;
    for (const Wanted& one : wanted) {
        if (!one.matched) {
            unmatched.push_back(one.given);
        }
    }
    return unmatched;
}

std::vector<std::string> EntryChoice::UnmatchedPatterns() const {
    return Unmatched(patterns);
}

std::vector<std::string> EntryChoice::UnmatchedApps() const {
    return Unmatched(apps);
}

bool EntryChoice::IsClone(std::string_view path) {
    return path.starts_with(kClone);
}

std::string_view EntryChoice::AppOf(std::string_view path) {
    if (IsClone(path)) {
        path.remove_prefix(kClone.size());
    }
    if (!path.starts_with(kApps)) {
        return {};
    }
    path.remove_prefix(kApps.size());
    const std::size_t slash = path.find('/');
    return slash == std::string_view::npos ? path : path.substr(0, slash);
}

std::vector<std::string> EntryChoice::DescribeUnmatched() const {
    std::vector<std::string> lines;
    for (const std::string& pattern : UnmatchedPatterns()) {
        lines.push_back(FillIn(Tr("%1: no entry in the backup matches"), {pattern}));
    }
    for (const std::string& app : UnmatchedApps()) {
        lines.push_back(FillIn(Tr("%1: no app of that name in the backup"), {app}));
    }
    return lines;
}
