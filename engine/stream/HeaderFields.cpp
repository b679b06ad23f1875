#include "engine/stream/HeaderFields.h"

#include "engine/stream/HeaderLine.h"

namespace {

constexpr std::streamsize kHeaderLineLimit = 127;
constexpr std::streamsize kFieldLineLimit = 32;
constexpr std::string_view kMagic = "ANDROID BACKUP";

}  // namespace

HeaderFields ReadHeaderFields(std::istream& input) {
    HeaderFields fields;
    std::string line = ReadHeaderLine(input, kHeaderLineLimit);
    if (HeaderFields::Begins(line, "MIUI BACKUP")) {
        // Wrapper lines 2 to 5; the fifth line's first byte says whether the
        // wrapper runs one line further.
        fields.wrapped = true;
        for (int i = 0; i < 4; ++i) {
            line = ReadHeaderLine(input, kHeaderLineLimit);
        }
        if (HeaderFields::Begins(line, "1")) {
            line = ReadHeaderLine(input, kHeaderLineLimit);
        }
        if (!HeaderFields::Begins(line, kMagic)) {
            line = ReadHeaderLine(input, kHeaderLineLimit);
        }
    }
    fields.isBackup = HeaderFields::Begins(line, kMagic);
    if (!fields.isBackup) {
        return fields;
    }
    line = ReadHeaderLine(input, kFieldLineLimit);
    fields.version = line.empty() ? '\0' : line[0];
    fields.compressed = HeaderFields::Begins(ReadHeaderLine(input, kFieldLineLimit), "1");
    fields.encryption = ReadHeaderLine(input, kFieldLineLimit);
    return fields;
}
