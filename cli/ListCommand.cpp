// dravik list: the entries extract would write, with their sizes; nothing
// is written.

#include <cstdio>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/OpenBackup.h"

int RunList(const CommandOptions& options) {
    ABExtractor extractor;
    if (const int status = OpenForReading(extractor, options); status != kExitOk) {
        return status;
    }
    extractor.writeFiles = false;
    extractor.Extract(FPath(u"."), [&extractor](const FPath& path) {
        std::printf("%s\t%lld\n", path.Utf8().c_str(),
                    static_cast<long long>(extractor.EntrySize()));
    });
    std::fflush(stdout);
    return FinishedStatus(extractor, options);
}
