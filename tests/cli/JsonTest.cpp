// list --json and info --json, parsed back against a fixed shape: one
// object per line, every key present with its type, names with tabs,
// newlines and bytes that are not UTF-8 (from Python's tarfile).

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::vector<Json> JsonLines(const std::string& text) {
    std::vector<Json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(Json::parse(line));  // throws on anything but one object a line
    }
    return objects;
}

std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Python's tarfile writes the names as bytes (GNU format), so a name may
// hold a tab, a newline and a byte that is not UTF-8.
constexpr const char* kMakeTar = R"(
import io, sys, tarfile
names = ["apps/com.a/f/tab\there.txt", "apps/com.a/f/new\nline.txt",
         "apps/com.a/f/bad\udcff.txt", "shared/0/plain.txt", "apps/com.a/_manifest"]
with tarfile.open(sys.argv[1], "w", format=tarfile.GNU_FORMAT,
                  encoding="utf-8", errors="surrogateescape") as tar:
    for i, name in enumerate(names):
        data = b"x" * (i + 1)
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mtime = 1700000000 + i
        tar.addfile(info, io.BytesIO(data))
)";

TEST(Json, ListGivesOneObjectPerEntry) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    TempFolder dir;
    const fs::path tar = dir / "names.tar";
    ASSERT_EQ(RunCommand({"python3", "-c", kMakeTar, tar.string()}).status, 0);
    const fs::path backup = dir / "names.ab";
    WriteFile(backup, BuildBackup(BackupLayout(), ReadFile(tar)));

    const CommandResult r = RunDravikInProcess({"list", "--json", backup.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> entries = JsonLines(r.out);
    ASSERT_EQ(entries.size(), 5u) << r.out;
    const std::vector<std::string> shape{"app",  "clone", "modified", "mtime",
                                         "name", "path",  "size",     "type"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Json& entry = entries[i];
        EXPECT_EQ(Keys(entry), shape);
        EXPECT_TRUE(entry["path"].is_string());
        EXPECT_TRUE(entry["name"].is_string());
        EXPECT_EQ(entry["type"], "file");
        EXPECT_EQ(entry["size"], i + 1);
        EXPECT_EQ(entry["mtime"], 1700000000 + i);
        EXPECT_EQ(entry["clone"], false);
    }
    EXPECT_EQ(entries[0]["name"], "apps/com.a/f/tab\there.txt");
    EXPECT_EQ(entries[1]["name"], "apps/com.a/f/new\nline.txt");
    // A byte that is not UTF-8 becomes U+FFFD.
    EXPECT_EQ(entries[2]["name"], "apps/com.a/f/bad\xEF\xBF\xBD.txt");
    EXPECT_EQ(entries[0]["modified"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(entries[0]["app"], "com.a");
    EXPECT_TRUE(entries[3]["app"].is_null());
    EXPECT_EQ(entries[3]["path"], "shared/0/plain.txt");
    EXPECT_EQ(entries[4]["path"], "apps/com.a/_manifest");

    const CommandResult apps = RunDravikInProcess({"list", "--apps", "--json", backup.string()});
    ASSERT_EQ(apps.status, 0) << apps.err;
    const std::vector<Json> tally = JsonLines(apps.out);
    ASSERT_EQ(tally.size(), 2u);
    EXPECT_EQ(tally[0],
              Json::parse(R"({"app":"com.a","clone":false,"shared":false,"files":4,"bytes":11})"));
    EXPECT_EQ(tally[1],
              Json::parse(R"({"app":null,"clone":false,"shared":true,"files":1,"bytes":4})"));
}

TEST(Json, InfoGivesOneObjectPerBackup) {
    TempFolder dir;
    const auto write = [&dir](const std::string& name, const BackupLayout& layout) {
        const fs::path path = dir / name;
        WriteFile(path, BuildBackup(layout, BuildTar(TarFormat::Pax, {TarEntry::File("a", "a")})));
        return path.string();
    };
    BackupLayout plain;
    plain.compression = Compression::None;
    BackupLayout encrypted;
    encrypted.encryption = Encryption{};
    encrypted.encryption->rounds = 2500;
    BackupLayout miui;
    miui.wrapperLines = {"MIUI BACKUP", "com.example", "Notes", "x", "0"};
    const std::string paths[] = {write("plain.ab", plain), write("encrypted.ab", encrypted),
                                 write("miui.ab", miui)};
    const CommandResult r = RunDravikInProcess({"info", "--json", paths[0], paths[1], paths[2]});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> backups = JsonLines(r.out);
    ASSERT_EQ(backups.size(), 3u) << r.out;
    const std::vector<std::string> shape{"compressed", "encryption", "path",
                                         "rounds",     "version",    "wrapper"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Keys(backups[i]), shape);
        EXPECT_EQ(backups[i]["path"], paths[i]);
        EXPECT_EQ(backups[i]["version"], 5);
    }
    EXPECT_EQ(backups[0]["compressed"], false);
    EXPECT_EQ(backups[0]["encryption"], "none");
    EXPECT_TRUE(backups[0]["rounds"].is_null());
    EXPECT_TRUE(backups[0]["wrapper"].is_null());
    EXPECT_EQ(backups[1]["compressed"], true);
    EXPECT_EQ(backups[1]["encryption"], "AES-256");
    EXPECT_EQ(backups[1]["rounds"], 2500);
    const Json& wrapper = backups[2]["wrapper"];
    ASSERT_TRUE(wrapper.is_object());
    EXPECT_EQ(Keys(wrapper), (std::vector<std::string>{"name", "package"}));
    EXPECT_TRUE(wrapper["package"].is_string());
    EXPECT_TRUE(wrapper["name"].is_string());
}

}  // namespace
