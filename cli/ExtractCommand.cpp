// dravik extract: unpacks a backup into a folder.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/OpenBackup.h"
#include "cli/ProgressBar.h"
#include "engine/archive/OutputFolder.h"

namespace {

bool PrepareOutDir(const std::string& outDir) {
    std::error_code error;
    const std::filesystem::path path(outDir);
    if (std::filesystem::is_directory(path, error)) {
        return true;
    }
    if (std::filesystem::exists(path, error)) {
        Fail(outDir + " exists and is not a folder");
        return false;
    }
    if (!std::filesystem::create_directories(path, error) && error) {
        Fail("cannot create " + outDir + ": " + error.message());
        return false;
    }
    return true;
}

std::int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

int RunExtract(const CommandOptions& options) {
    ABExtractor extractor;
    if (const int status = OpenForReading(extractor, options); status != kExitOk) {
        return status;
    }
    if (!PrepareOutDir(options.outDir)) {
        return kExitUsage;
    }
    FolderAlias alias;
    const std::optional<FPath> folder = OutputFolderPath(options.outDir, alias);
    if (!folder) {
        Fail("cannot open " + options.outDir + ": " + std::strerror(errno));
        return kExitUsage;
    }

    ProgressBar bar(FileSize(options.backup), !options.quiet && isatty(STDERR_FILENO) != 0);
    extractor.progressCallback = [&](std::int64_t position) {
        bar.Update(position, extractor.fileCount);
    };
    EntryCallback printEntry;
    if (!options.quiet) {
        printEntry = [&bar](const FPath& path) {
            bar.Clear();
            std::printf("%s\n", path.Utf8().c_str());
        };
    }
    const std::int64_t count = extractor.Extract(*folder, std::move(printEntry));
    bar.Clear();
    if (!options.quiet) {
        std::printf("解压完成，共解压文件 %lld 个\n", static_cast<long long>(count));
    }
    std::fflush(stdout);
    return FinishedStatus(extractor, options);
}
