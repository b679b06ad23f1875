#pragma once

// AppTally: what `list --apps` shows, the files and bytes of each app's data
// (a clone's apart), of the shared storage, and of anything else.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class AppTally {
public:
    // An entry that would be written at `path` (UTF-8), of `size` bytes.
    void Add(std::string_view path, std::int64_t size);
    // One line for each, apps in name order, each clone after its app, the
    // shared storage and anything else last: JSON, or words in columns.
    std::vector<std::string> Lines(bool json) const;

private:
    enum class Place { App, Shared, Other };
    // Sorted as the lines are printed.
    using Key = std::tuple<Place, std::string, bool>;  // where, package, clone
    struct Count {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    };
    std::map<Key, Count> counts;
};
