#include "engine/stream/BackupInfo.h"

#include <cstdlib>

#include "engine/stream/KeyUnwrap.h"

BackupInfo InspectBackup(std::istream& input) {
    BackupInfo info;
    HeaderLineReader lines(input);
    info.fields = ReadHeaderFields(lines);
    if (info.fields.isBackup && info.fields.Aes256()) {
        info.rounds = std::atol(ReadKeyLines(lines).rounds.c_str());
    }
    return info;
}
