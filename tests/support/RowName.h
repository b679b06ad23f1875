#pragma once

// Names the rows of a parameterised suite, so that GoogleTest and ctest call
// a row by what it is instead of by its bytes or its place in the table.
//
//   TestName(text)  the text as a test name: letters and digits stay, every
//                   run of anything else becomes one "_" (none at either end)
//   RowName         generator for rows with a `name` member:
//                     INSTANTIATE_TEST_SUITE_P(Prefix, Suite, Values(...), RowName());
//   RowLabel        the same for rows whose `name` is the data under test and
//                   whose `label` names the row

#include <gtest/gtest.h>

#include <string>
#include <string_view>

inline std::string TestName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) {
            name += '_';
        }
        gap = false;
        name += c;
    }
    // GoogleTest refuses an empty name.
    return name.empty() ? "_" : name;
}

struct RowName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return TestName(info.param.name);
    }
};

struct RowLabel {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return TestName(info.param.label);
    }
};
