#include "cli/OpenFailure.h"

std::string DescribeOpenFailure(const ABExtractor& extractor, const std::string& backup) {
    using Error = BackupStream::HeaderError;
    switch (extractor.headerError) {
        case Error::NotABackup:
            return backup + " is not an Android backup";
        case Error::UnsupportedEncryption:
            return backup + " is encrypted in a way that is not supported";
        case Error::NoPasswordProvider:
            return backup +
                   " is encrypted: give its password with --password-file or type it "
                   "at a terminal";
        case Error::NoPassword:
            return backup + " is encrypted and the password given is empty";
        case Error::WrongPassword:
            return "wrong password for " + backup;
        case Error::KeyBlobUnreadable:
            return backup + " is damaged: the key in its header cannot be read";
        case Error::None:
            break;
    }
    return backup + " does not hold an archive that can be read";
}
