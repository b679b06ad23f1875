#pragma once

// EntryChoice: which entries a command line wants, as tar takes member
// names. Shell patterns (fnmatch: * ? [...], "*" matching "/" too) are
// matched against an entry's output path, "clone/" included; a pattern that
// matches a folder of the path takes everything under it. An app's package
// takes "apps/PACKAGE/..." and its clone's "clone/apps/PACKAGE/...". With
// neither, every entry is wanted. Each pattern and app notes whether it
// matched anything.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "paths/FPath.h"

class EntryChoice {
public:
    EntryChoice(const std::vector<std::string>& patterns, const std::vector<std::string>& apps);
    EntryChoice(const EntryChoice&) = delete;
    EntryChoice& operator=(const EntryChoice&) = delete;

    // True when some entries are left out.
    bool Narrows() const { return !patterns.empty() || !apps.empty(); }
    // Whether the entry at `path` (its output path, UTF-8) is wanted.
    bool Wants(std::string_view path);
    // The hook for ExtractOptions::pathFilter: null when every entry is
    // wanted. It refers to this object.
    std::function<bool(FPath&)> Filter();

    // The patterns and apps, as given, that matched no entry.
    std::vector<std::string> UnmatchedPatterns() const;
    std::vector<std::string> UnmatchedApps() const;
    // One message for each of them, in the user's language.
    std::vector<std::string> DescribeUnmatched() const;

    // The app whose data `path` holds ("apps/PACKAGE/..." or
    // "clone/apps/PACKAGE/..."); empty when none.
    static std::string_view AppOf(std::string_view path);
    static bool IsClone(std::string_view path);

private:
    struct Wanted {
        std::string given;    // as typed
        std::string pattern;  // without a leading "./" or "/" and a trailing "/"
        bool matched = false;
    };

    static bool PatternMatches(const std::string& pattern, std::string_view path);
    static std::vector<std::string> Unmatched(const std::vector<Wanted>& wanted);

    std::vector<Wanted> patterns;
    std::vector<Wanted> apps;
};
