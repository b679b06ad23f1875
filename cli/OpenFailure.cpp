#include "cli/OpenFailure.h"

#include <cerrno>

#include "cli/Gettext.h"
#include "engine/TextCatalog.h"
#include "engine/archive/ExtractTotals.h"
#include "engine/archive/OutcomeText.h"
#include "platform/FileChecks.h"

std::string DescribeOpenFailure(const EngineError& error, const std::string& backup) {
    // A folder opens as a stream on Linux and fails at the first read; it is
    // told as what it is.
    if ((error.Code() == EngineErrc::CannotOpen || error.Code() == EngineErrc::NotABackup) &&
        (error.SystemError() == EISDIR || IsFolder(backup))) {
        return FillIn(Tr("%1 is a folder"), {backup});
    }
    switch (error.Code()) {
        case EngineErrc::CannotOpen:
            return FillIn(Tr("cannot open %1: %2"),
                          {backup, error.SystemError() != 0
                                       ? DescribeSystemError(error.SystemError(), DravikCatalog())
                                       : std::string(Tr("the file cannot be read"))});
        case EngineErrc::NotABackup:
            return FillIn(Tr("%1 is not an Android backup"), {backup});
        case EngineErrc::UnsupportedEncryption:
            return FillIn(Tr("%1 is encrypted in a way that is not supported"), {backup});
        case EngineErrc::NeedsPassword:
            return FillIn(Tr("%1 is encrypted: give its password with --password-file or type it "
                             "at a terminal"),
                          {backup});
        case EngineErrc::NoPassword:
            return FillIn(Tr("%1 is encrypted and the password given is empty"), {backup});
        case EngineErrc::WrongPassword:
            return FillIn(Tr("wrong password for %1"), {backup});
        case EngineErrc::KeyBlobUnreadable:
            return FillIn(Tr("%1 is damaged: the key in its header cannot be read"), {backup});
        case EngineErrc::PayloadDamaged:
            if (DravikCatalog().SpeaksEnglish()) {
                return FillIn(Tr("%1 is damaged: %2"), {backup, error.what()});
            }
            return FillIn(Tr("%1 is damaged"), {backup});
        case EngineErrc::Stopped: {
            // Told as a stop during the extraction is.
            ExtractTotals stopped;
            stopped.end = EndReason::Stopped;
            return DescribeEnd(stopped, backup, DravikCatalog());
        }
        case EngineErrc::NoArchive:
        case EngineErrc::OutputFolder:
        case EngineErrc::Internal:
            break;
    }
    return FillIn(Tr("%1 does not hold an archive that can be read"), {backup});
}
