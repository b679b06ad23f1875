#pragma once

// Why a backup could not be opened, one message per cause, in the user's
// language: a headline, then the backup's path, then the system's reason
// where there is one.

#include <string>

#include "app/Messages.h"
#include "engine/EngineError.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"

// `emptyPassword`: the last password the user gave was empty.
inline std::string OpenFailureText(const EngineError& error, const std::string& backup,
                                   bool emptyPassword, const TextCatalog& catalog) {
    const char* headline = messages::kOpenFailed;
    std::string reason;
    switch (error.Code()) {
        case EngineErrc::CannotOpen:
            headline = messages::kCannotRead;
            if (error.SystemError() != 0) {
                reason = DescribeSystemError(error.SystemError(), catalog);
            }
            break;
        case EngineErrc::NotABackup:
            headline = messages::kNotABackup;
            break;
        case EngineErrc::UnsupportedEncryption:
            headline = messages::kUnsupportedEncryption;
            break;
        case EngineErrc::NeedsPassword:
        case EngineErrc::NoPassword:
            headline = messages::kEmptyPassword;
            break;
        case EngineErrc::WrongPassword:
            headline = emptyPassword ? messages::kEmptyPassword : messages::kWrongPassword;
            break;
        case EngineErrc::KeyBlobUnreadable:
            headline = messages::kKeyUnreadable;
            break;
        case EngineErrc::PayloadDamaged:
            headline = messages::kPayloadDamaged;
            break;
        case EngineErrc::NoArchive:
            headline = messages::kNoArchive;
            break;
        case EngineErrc::OutputFolder:
            headline = messages::kCannotUseFolder;
            break;
        case EngineErrc::Internal:
        case EngineErrc::Stopped:
            break;
    }
    std::string text = Translated(catalog, headline) + "\n" + backup;
    if (!reason.empty()) {
        text += "\n" + reason;
    }
    return text;
}
