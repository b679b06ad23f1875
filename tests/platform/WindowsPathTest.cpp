// Windows only: the paths the platform layer hands to the wide file functions,
// and names that Windows treats specially written as plain files.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <system_error>

#include "TestFiles.h"
#include "platform/FileChecks.h"
#include "platform/FolderAlias.h"
#include "platform/Folders.h"
#include "platform/OutputFile.h"
#include "platform/WindowsPath.h"

namespace {

std::wstring Current() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD got = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
    return std::wstring(buffer, got);
}

TEST(WindowsPathTest, GivesTheLiteralLongForm) {
    const std::wstring here = Current();  // "C:\..." under Wine and Windows alike
    ASSERT_GE(here.size(), 3u);
    const struct {
        const char* utf8;
        std::wstring wide;
    } cases[] = {
        {"C:/out/a.txt", L"\\\\?\\C:\\out\\a.txt"},
        {"C:\\out\\\\sub/./x", L"\\\\?\\C:\\out\\sub\\x"},
        {"C:/out/sub/../x", L"\\\\?\\C:\\out\\x"},
        {"C:/out/CON", L"\\\\?\\C:\\out\\CON"},           // a file, not the console
        {"C:/out/nul.txt", L"\\\\?\\C:\\out\\nul.txt"},   // a file, not the null device
        {"C:/out/a. /b..", L"\\\\?\\C:\\out\\a. \\b.."},  // trailing dots and spaces kept
        {"//server/share/x", L"\\\\?\\UNC\\server\\share\\x"},
        {"\\\\?\\C:\\kept\\..\\as is", L"\\\\?\\C:\\kept\\..\\as is"},
        {"caf\xC3\xA9", L"\\\\?\\" + here.substr(0, 3) +
                            (here.size() > 3 ? here.substr(3) + L"\\" : L"") + L"caf\u00E9"},
        {"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidePath(c.utf8), c.wide) << c.utf8;
    }
}

TEST(WindowsPathTest, WindowsErrorsReadAsErrno) {
    const struct {
        DWORD windows;
        int error;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_ACCESS_DENIED, EACCES},  {ERROR_SHARING_VIOLATION, EACCES},
        {ERROR_DISK_FULL, ENOSPC},      {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_ALREADY_EXISTS, EEXIST}, {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
        {ERROR_INVALID_NAME, EINVAL},   {ERROR_WRITE_PROTECT, EROFS},
        {ERROR_GEN_FAILURE, EIO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrnoFromWindows(c.windows), c.error) << c.windows;
    }
}

// Names that Win32 would turn into devices or trim are written as the files
// they name, in the folder they belong to; paths past MAX_PATH work.
TEST(WindowsPathTest, SpecialAndLongNamesAreOrdinaryFiles) {
    const TempFolder dir;
    const std::string base = dir.Path().string();
    std::string deep = base;
    while (deep.size() < 400) {
        deep += "/a-rather-long-folder-name";
    }
    ASSERT_FALSE(CreateFolders(deep));
    for (const std::string& name : {base + "/CON", base + "/NUL", base + "/COM1.txt",
                                    base + "/dot.", base + "/space ", deep + "/file.txt"}) {
        OutputFile file;
        ASSERT_EQ(file.Open(name), std::error_code()) << name;
        ASSERT_FALSE(file.WriteAt("data", 4, 0)) << name;
        ASSERT_FALSE(file.Close()) << name;
        EXPECT_TRUE(PathExists(name)) << name;
        EXPECT_FALSE(IsFolder(name)) << name;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(WidePath(name).c_str(), GetFileExInfoStandard, &data))
            << name;
        EXPECT_EQ(data.nFileSizeLow, 4u) << name;
    }
    EXPECT_TRUE(IsFolder(deep));
}

TEST(WindowsPathTest, SameFileComparesIdentityNotText) {
    const TempFolder dir;
    const std::string base = dir.Path().string();
    WriteFile(dir / "Name.txt", "x");
    WriteFile(dir / "other.txt", "y");
    EXPECT_TRUE(SameFile(base + "/Name.txt", base + "/Name.txt"));
    EXPECT_TRUE(SameFile(base + "/Name.txt", base + "\\.\\Name.txt"));
    EXPECT_FALSE(SameFile(base + "/Name.txt", base + "/other.txt"));
    EXPECT_FALSE(SameFile(base + "/Name.txt", base + "/missing.txt"));
}

// The alias of a folder is its full path with "/" separators, which path
// sanitising leaves as it is, and names the same folder.
TEST(WindowsPathTest, FolderAliasIsTheFullPathWithSlashes) {
    const TempFolder dir;
    std::filesystem::create_directories(dir / "sub");
    FolderAlias alias;
    ASSERT_TRUE(alias.Open((dir / "sub").string()));
    const std::string path = alias.Path();
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":/") << path;
    EXPECT_TRUE(SameFile(path, (dir / "sub").string())) << path;
    FolderAlias missing;
    EXPECT_FALSE(missing.Open((dir / "missing").string()));
    EXPECT_TRUE(missing.Path().empty());
}

}  // namespace
