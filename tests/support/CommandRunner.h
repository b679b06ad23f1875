#pragma once

// Runs a program with arguments (no shell), in a session of its own without a
// controlling terminal, and collects what it printed.

#include <algorithm>
#include <string>
#include <vector>

struct CommandResult {
    int status = -1;  // exit status; 128 + the signal when killed; -1 when it never ran
    std::string out;
    std::string err;
};

// `environment` holds "NAME=VALUE" settings that replace or add to the test's
// own environment. The tests run dravik in English unless they say otherwise.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::vector<std::string>& environment = {});

// The test's environment with `changes` ("NAME=VALUE") applied.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);

// The dravik binary under test.
std::string DravikPath();

// Whether `text` (what a command printed) holds `part`.
inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What a command printed, line by line, without the line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// `words` as the array of C strings, ended by a null pointer, that exec and
// posix_spawn take; it points into `words`.
inline std::vector<char*> CStrings(const std::vector<std::string>& words) {
    std::vector<char*> strings;
    for (const std::string& word : words) {
        strings.push_back(const_cast<char*>(word.c_str()));
    }
    strings.push_back(nullptr);
    return strings;
}

// Whether a program can be found on PATH.
bool HaveProgram(const std::string& name);

// The path of one of the scripts in tests/support that make test backups.
inline std::string SupportScript(const std::string& name) {
    return std::string(DRAVIK_TEST_SUPPORT_DIR) + "/" + name;
}
