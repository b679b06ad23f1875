#include "cli/OpenFailure.h"

#include <cstring>

std::string DescribeOpenFailure(const EngineError& error, const std::string& backup) {
    switch (error.Code()) {
        case EngineErrc::CannotOpen:
            return "cannot open " + backup + ": " +
                   (error.SystemError() != 0 ? std::strerror(error.SystemError()) : error.what());
        case EngineErrc::NotABackup:
            return backup + " is not an Android backup";
        case EngineErrc::UnsupportedEncryption:
            return backup + " is encrypted in a way that is not supported";
        case EngineErrc::NeedsPassword:
            return backup +
                   " is encrypted: give its password with --password-file or type it "
                   "at a terminal";
        case EngineErrc::NoPassword:
            return backup + " is encrypted and the password given is empty";
        case EngineErrc::WrongPassword:
            return "wrong password for " + backup;
        case EngineErrc::KeyBlobUnreadable:
            return backup + " is damaged: the key in its header cannot be read";
        case EngineErrc::PayloadDamaged:
            return backup + " is damaged: " + error.what();
        case EngineErrc::NoArchive:
        case EngineErrc::OutputFolder:
        case EngineErrc::Internal:
            break;
    }
    return backup + " does not hold an archive that can be read";
}
