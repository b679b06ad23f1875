#include "cli/ExtractCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/ExitStatus.h"
#include "cli/OpenFailure.h"
#include "cli/PasswordFile.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/OutputFolder.h"

namespace {

void Fail(const std::string& message) {
    std::fprintf(stderr, "dravik: %s\n", message.c_str());
}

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

}  // namespace

int RunExtract(const ExtractOptions& options) {
    ABExtractor extractor;
    extractor.diagnostics.SetStream(stderr);

    if (options.passwordFile) {
        auto password = ReadPasswordFile(*options.passwordFile);
        if (!password) {
            Fail("cannot read the password file " + *options.passwordFile);
            return kExitUsage;
        }
        extractor.passwordProvider = OneTimePassword(std::move(*password));
    }

    extractor.input.open(options.backup, std::ios::binary);
    if (!extractor.input.is_open()) {
        Fail("cannot open " + options.backup + ": " + std::strerror(errno));
        return kExitNotOpened;
    }
    if (!extractor.OpenBackup()) {
        Fail(DescribeOpenFailure(extractor, options.backup));
        return kExitNotOpened;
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

    const std::int64_t count = extractor.Extract(
        *folder, [](const FPath& path) { std::printf("%s\n", path.Utf8().c_str()); });
    std::printf("解压完成，共解压文件 %lld 个\n", static_cast<long long>(count));
    std::fflush(stdout);

    const bool endedEarly = extractor.endStatus != ARCHIVE_EOF;
    if (endedEarly || extractor.failedCount > 0) {
        std::string message;
        if (endedEarly) {
            message = "the archive in " + options.backup + " ended early";
        }
        if (extractor.failedCount > 0) {
            message += (message.empty() ? "" : "; ") + std::to_string(extractor.failedCount) +
                       " entries could not be written";
        }
        Fail(message);
        return kExitIncomplete;
    }
    return kExitOk;
}
