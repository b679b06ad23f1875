#include "engine/stream/HeaderFields.h"

namespace {

constexpr std::streamsize kHeaderLineLimit = 127;
constexpr std::streamsize kFieldLineLimit = 32;
constexpr std::string_view kMagic = "ANDROID BACKUP";

// A wrapper line as text: without the carriage return of a CR LF line end.
std::string WrapperText(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

HeaderFields ReadHeaderFields(HeaderLineReader& lines) {
    HeaderFields fields;
    std::string line = lines.Read(kHeaderLineLimit);
    if (HeaderFields::Begins(line, "MIUI BACKUP")) {
        // Wrapper lines 2 to 5: the third names the app's package, the
        // fourth the app; the fifth line's first byte says whether the
        // wrapper runs one line further.
        fields.wrapped = true;
        MiuiWrapper& wrapper = fields.wrapper.emplace();
        for (int number = 2; number <= 5; ++number) {
            line = lines.Read(kHeaderLineLimit);
            if (number == 3) {
                wrapper.package = WrapperText(line);
            } else if (number == 4) {
                wrapper.name = WrapperText(line);
            }
        }
        if (HeaderFields::Begins(line, "1")) {
            line = lines.Read(kHeaderLineLimit);
        }
        if (!HeaderFields::Begins(line, kMagic)) {
            line = lines.Read(kHeaderLineLimit);
        }
    }
    fields.isBackup = HeaderFields::Begins(line, kMagic);
    if (!fields.isBackup) {
        return fields;
    }
    line = lines.Read(kFieldLineLimit);
    fields.version = line.empty() ? '\0' : line[0];
    fields.compressed = HeaderFields::Begins(lines.Read(kFieldLineLimit), "1");
    fields.encryption = lines.Read(kFieldLineLimit);
    return fields;
}
