// The progress bar's line: what it shows with and without a total, and that
// it fits the terminal, a wide (CJK) character counting two columns.

#include <gtest/gtest.h>

#include "ThreadLocale.h"
#include "cli/ProgressBar.h"

namespace {

TEST(ProgressBarLine, ShowsWhatIsKnownAndNothingMore) {
    const struct {
        const char* name;
        ProgressBar::State state;
        std::string line;
    } cases[] = {
        {"file, rate not yet known",
         {1048576, 4194304, 1, std::nullopt, std::nullopt},
         "[#####---------------]  25% 1.0/4.0 MiB, 1 file"},
        {"file, rate and time left",
         {2097152, 4194304, 7, 1048576.0, 2.0},
         "[##########----------]  50% 2.0/4.0 MiB, 7 files, 1.0 MiB/s, 0:02 left"},
        {"pipe: no total, no share, no time left",
         {3145728, std::nullopt, 2, 1048576.0, std::nullopt},
         "3.0 MiB, 2 files, 1.0 MiB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressBar::Format(c.state, 200), c.line) << c.name;
    }
}

TEST(ProgressBarLine, FitsTheColumnsItIsGiven) {
    const ThreadLocale utf8("C.UTF-8");
    const struct {
        std::string text;
        int columns;
        std::string fitted;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 10, "abc"},
        // Each of these characters takes two columns: no half is drawn.
        {"解压完成", 5, "解压"},
        {"解压完成", 4, "解压"},
        {"a解b", 2, "a"},
        {"a解b", 3, "a解"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressBar::FitColumns(c.text, c.columns), c.fitted)
            << c.text << " " << c.columns;
    }
    ProgressBar::State state{1048576, 4194304, 12345, 1048576.0, 3.0};
    EXPECT_EQ(ProgressBar::Format(state, 30), "[#####---------------]  25% 1.");
}

}  // namespace
