#include "engine/stream/HeaderReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "engine/EngineError.h"

namespace {

constexpr std::streamsize kHeaderLineLimit = 127;
constexpr std::streamsize kFieldLineLimit = 32;
constexpr std::streamsize kKeyLineLimit = 256;
constexpr std::string_view kMagic = "ANDROID BACKUP";

bool Begins(const std::string& line, std::string_view prefix) {
    return std::string_view(line).starts_with(prefix);
}

// A wrapper line as text: without the carriage return of a CR LF line end.
std::string WrapperText(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

HeaderReader::HeaderReader(std::istream& input, std::stop_token stop)
    : lines(input), stop(std::move(stop)) {
    errno = 0;  // a read error says its errno; no earlier one
}

void HeaderReader::CheckReadable() const {
    const std::istream& input = lines.Stream();
    if (input.bad() && stop.stop_requested()) {
        throw EngineError(EngineErrc::Stopped, "stopped while the header was read");
    }
    if (input.bad()) {
        const int error = errno;
        throw EngineError(EngineErrc::CannotOpen,
                          std::string("cannot read the backup: ") +
                              (error != 0 ? std::strerror(error) : "read error"),
                          error);
    }
}

void HeaderReader::ReadFields(BackupHeader& header) {
    std::string line = lines.Read(kHeaderLineLimit);
    if (Begins(line, "MIUI BACKUP")) {
        // Wrapper lines 2 to 5: the third names the app's package, the
        // fourth the app; the fifth line's first byte says whether the
        // wrapper runs one line further.
        MiuiWrapper& wrapper = header.wrapper.emplace();
        for (int number = 2; number <= 5; ++number) {
            line = lines.Read(kHeaderLineLimit);
            if (number == 3) {
                wrapper.package = WrapperText(line);
            } else if (number == 4) {
                wrapper.name = WrapperText(line);
            }
        }
        if (Begins(line, "1")) {
            line = lines.Read(kHeaderLineLimit);
        }
        if (!Begins(line, kMagic)) {
            line = lines.Read(kHeaderLineLimit);
        }
    }
    const bool isBackup = Begins(line, kMagic);
    if (isBackup) {
        line = lines.Read(kFieldLineLimit);
        header.version = line.empty() ? '\0' : line[0];
        header.compressed = Begins(lines.Read(kFieldLineLimit), "1");
        header.encryption = lines.Read(kFieldLineLimit);
    }
    header.length = lines.Taken();
    CheckReadable();
    if (!isBackup) {
        throw EngineError(EngineErrc::NotABackup, "no ANDROID BACKUP line where one belongs");
    }
}

KeyLines HeaderReader::ReadKeyLines(BackupHeader& header) {
    KeyLines key;
    key.userSalt = lines.Read(kKeyLineLimit);
    key.checksumSalt = lines.Read(kKeyLineLimit);
    key.rounds = std::strtol(lines.Read(kKeyLineLimit).c_str(), nullptr, 10);
    key.userIv = lines.Read(kKeyLineLimit);
    key.masterKeyBlob = lines.Read(kKeyLineLimit);
    header.length = lines.Taken();
    CheckReadable();
    header.rounds = key.rounds;
    return key;
}

BackupHeader ReadBackupHeader(std::istream& input) {
    BackupHeader header;
    HeaderReader reader(input);
    reader.ReadFields(header);
    if (header.Encrypted()) {
        reader.ReadKeyLines(header);
    }
    return header;
}
