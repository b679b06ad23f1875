#include "engine/stream/BackupInfo.h"

#include <cstdlib>

#include "engine/stream/KeyUnwrap.h"

BackupInfo InspectBackup(std::istream& input) {
    BackupInfo info;
    info.fields = ReadHeaderFields(input);
    if (info.fields.isBackup && info.fields.Aes256()) {
        info.rounds = std::atol(ReadKeyLines(input).rounds.c_str());
    }
    return info;
}
