// dravik in the user's language: gettext's order of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG, and every kind of output in Chinese under zh_CN.

#include <gtest/gtest.h>

#include <filesystem>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

class Language : public ::testing::Test {
protected:
    void SetUp() override {
        const CommandResult locales = RunCommand({"locale", "-a"});
        if (!Has(locales.out, "zh_CN.utf8") && !Has(locales.out, "zh_CN.UTF-8")) {
            GTEST_SKIP() << "the zh_CN.UTF-8 locale is not installed (scripts/setup.sh makes it)";
        }
        WriteFile(backup, BuildBackup(BackupLayout(),
                                      BuildTar(TarFormat::Pax, {TarEntry::File("a/1.txt", "1"),
                                                                TarEntry::File("a/2.txt", "2")})));
    }
    CommandResult Chinese(std::vector<std::string> args) {
        args.insert(args.begin(), DravikPath());
        return RunCommand(args, "", {"LC_ALL=", "LANG=zh_CN.UTF-8"});
    }

    TempFolder dir;
    std::string backup = (dir / "b.ab").string();
};

TEST_F(Language, FollowsTheLocaleInGettextsOrder) {
    const struct {
        std::vector<std::string> environment;
        bool chinese;
    } cases[] = {
        {{"LC_ALL=", "LANG=zh_CN.UTF-8"}, true},
        {{"LC_ALL=zh_CN.UTF-8", "LANG=C.UTF-8"}, true},
        {{"LC_ALL=", "LC_MESSAGES=zh_CN.UTF-8", "LANG=C.UTF-8"}, true},
        {{"LC_ALL=", "LC_MESSAGES=C.UTF-8", "LANG=zh_CN.UTF-8"}, false},
        {{"LC_ALL=", "LANGUAGE=zh_CN", "LANG=en_US.UTF-8"}, true},
        {{"LC_ALL=", "LANG=C.UTF-8"}, false},
    };
    for (const auto& c : cases) {
        const CommandResult r = RunCommand(
            {DravikPath(), "extract", backup, (dir / "out").string()}, "", c.environment);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "a/1.txt\na/2.txt\n");
        EXPECT_EQ(r.err, c.chinese ? "解压完成，共解压文件 2 个\n" : "Extracted 2 files\n")
            << c.environment.back();
    }
}

TEST_F(Language, EveryKindOfOutputIsInChinese) {
    const std::string folder = dir.Path().string();
    const std::string missing = (dir / "missing.ab").string();
    // A file stands where the backup's folder a goes.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked);
    WriteFile(blocked / "a", "a file");
    // The same archive without its end marker: cut after the last entry's
    // padded data.
    const std::string tar =
        BuildTar(TarFormat::Pax, {TarEntry::File("a/1.txt", "1"), TarEntry::File("a/2.txt", "2")});
    const std::string unmarked = (dir / "unmarked.ab").string();
    WriteFile(unmarked, BuildBackup(BackupLayout(),
                                    tar.substr(0, (tar.find_last_not_of('\0') / 512 + 1) * 512)));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"frobnicate"},
         64,
         "",
         "dravik: “frobnicate”不是 dravik 的命令；可用的命令有 extract, list, info\n"
         "详见“dravik --help”。\n"},
        {{"extract", backup}, 64, "", "dravik: 缺少 OUTDIR\n详见“dravik extract --help”。\n"},
        {{"list", folder}, 2, "", "dravik: " + folder + " 是文件夹\n"},
        {{"info", missing}, 2, "", "dravik: 无法打开 " + missing + "：没有那个文件或目录\n"},
        {{"info", backup}, 0, "版本：5\n压缩：是\n加密：无\n", ""},
        {{"list", "--apps", backup}, 0, "其他条目\t2 个文件\t2 字节\n", ""},
        {{"list", backup, "x*"}, 1, "", "dravik: x*：备份中没有匹配的条目\n"},
        {{"list", unmarked},
         1,
         "a/1.txt\t1\na/2.txt\t1\n",
         "dravik: " + unmarked + " 中的归档结束时缺少结束标记：备份可能不完整\n"},
        {{"extract", "-q", backup, blocked.string()},
         1,
         "",
         "dravik: 无法创建文件夹 a：该位置上已有一个文件（未写入的条目：2）\n"},
    };
    for (const auto& c : cases) {
        const CommandResult r = Chinese(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST_F(Language, HelpIsInChineseThroughout) {
    for (const char* command : {"extract", "list", "info"}) {
        const CommandResult r = Chinese({command, "--help"});
        EXPECT_EQ(r.status, 0);
        for (const char* chinese : {"用法", "选项", "退出状态", "显示此帮助并退出"}) {
            EXPECT_TRUE(Has(r.out, chinese)) << command << " lacks " << chinese << "\n" << r.out;
        }
        for (const char* english : {"Usage", "Options", "Exit status", "Show this help",
                                    "Positionals", "REQUIRED", "TEXT"}) {
            EXPECT_FALSE(Has(r.out, english)) << command << " has " << english << "\n" << r.out;
        }
    }
}

}  // namespace
