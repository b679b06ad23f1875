#pragma once

// Compares large byte strings without printing them: a failure names the
// sizes and the first differing offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto mismatch =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << "got " << actual.size() << " bytes, expected " << expected.size()
           << "; first difference at offset " << (mismatch.first - actual.begin());
}
