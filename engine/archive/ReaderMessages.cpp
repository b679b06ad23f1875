#include "engine/archive/ReaderMessages.h"

#include <string_view>

namespace {

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string PlainReaderError(const char* libraryText) {
    const std::string_view text = libraryText != nullptr ? libraryText : "";
    if (Holds(text, "Truncated") || Holds(text, "truncated") || Holds(text, "Premature end") ||
        Holds(text, "Unexpected EOF") || Holds(text, "unexpected end")) {
        return "the archive ends in the middle of an entry";
    }
    if (Holds(text, "Unrecognized archive format")) {
        return "the data is not an archive that can be read";
    }
    if (Holds(text, "checksum") || Holds(text, "Damaged") || Holds(text, "damaged") ||
        Holds(text, "header")) {
        return "an entry's header is damaged";
    }
    return "the archive is damaged at this point";
}

std::string PlainHeaderWarning(const char* libraryText) {
    const std::string_view text = libraryText != nullptr ? libraryText : "";
    if (Holds(text, "can't be converted")) {
        return std::string();
    }
    if (Holds(text, "pax") || Holds(text, "extended")) {
        return "some of the entry's extended header could not be read and was passed over";
    }
    return "a field of the entry's header could not be read and was passed over";
}
