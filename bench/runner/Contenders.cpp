#include "Contenders.h"

const std::vector<Contender>& AllContenders() {
    static const std::vector<Contender> contenders = {
        {ContenderId::Dravik, "dravik", true},
        {ContenderId::GnuTar, "gnu-tar", true},
        {ContenderId::Bsdtar, "bsdtar", true},
        {ContenderId::InflateOnly, "inflate-only", false},
    };
    return contenders;
}

std::vector<std::string> CommandLine(ContenderId id, const std::string& dravik,
                                     const std::string& backup, std::uint64_t headerBytes,
                                     const std::string& outFolder) {
    const std::string payload =
        "tail -c +" + std::to_string(headerBytes + 1) + " \"$1\" | zlib-flate -uncompress";
    std::string script;
    switch (id) {
        case ContenderId::Dravik:
            return {dravik, "extract", "-q", backup, outFolder};
        case ContenderId::GnuTar:
            script = payload + " | tar -xf - -C \"$2\"";
            break;
        case ContenderId::Bsdtar:
            script = payload + " | bsdtar -xf - -C \"$2\"";
            break;
        case ContenderId::InflateOnly:
            script = payload + " >/dev/null";
            break;
    }
    return {"/bin/sh", "-c", script, "sh", backup, outFolder};
}
