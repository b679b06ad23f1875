#pragma once

// The texts the extract command and its job show, in English. Each goes
// through the window's catalog (context kContext) into the user's language;
// a path or a number is added by the caller, on a line of its own or in
// place of %1. A text with a count has a form for one and the key, the
// form for many, with the count in place of %n. Translated gives one in the
// user's language.

#include <cstdint>
#include <string>

#include "engine/TextCatalog.h"

namespace messages {

struct Counted {
    const char* one;
    const char* many;  // the key in the catalog
};

inline constexpr char kContext[] = "qelvor";

inline constexpr char kCaption[] = "Notice";
inline constexpr char kChooseBackup[] = "Choose the backup file";
inline constexpr char kChooseFolder[] = "Choose the output folder";
inline constexpr char kBackupMissing[] = "The backup file does not exist";
inline constexpr char kBackupIsFolder[] = "This is a folder, not a backup file";
inline constexpr char kFolderMissing[] = "The output folder does not exist";
inline constexpr char kCreateFolder[] = "Create it?";
inline constexpr char kFolderIsFile[] = "The output folder is a file";
inline constexpr char kCannotCreateFolder[] = "The output folder cannot be created";
inline constexpr char kCannotUseFolder[] = "The output folder cannot be used";

// Why a backup could not be opened, one text per cause.
inline constexpr char kOpenFailed[] = "Cannot open the backup file: it is damaged or encrypted";
inline constexpr char kCannotRead[] = "The backup file cannot be read";
inline constexpr char kNotABackup[] = "This is not an Android backup";
inline constexpr char kUnsupportedEncryption[] = "The encryption type is not supported";
inline constexpr char kWrongPassword[] = "The password is wrong.";
inline constexpr char kEmptyPassword[] = "The password is empty";
inline constexpr char kKeyUnreadable[] = "The key in the backup's header cannot be decrypted";
inline constexpr char kPayloadDamaged[] = "The backup is damaged: its data cannot be read";
inline constexpr char kNoArchive[] = "The backup holds no archive that can be read";

// The password box.
inline constexpr char kEncrypted[] = "The backup is encrypted!";
inline constexpr char kPasswordPrompt[] = "Password:";
inline constexpr char kEmptyAnswer[] =
    "The password is empty: type the backup's password, or press Cancel.";

// Log lines.
inline constexpr char kPasswordCancelled[] = "No password was given: nothing was extracted.";
inline constexpr char kPasswordAccepted[] = "Password accepted.";
inline constexpr Counted kPasswordRefused{
    "The password was wrong %n time: nothing was extracted.",
    "The password was wrong %n times: nothing was extracted."};
inline constexpr char kOpened[] = "Backup opened";
inline constexpr char kStarting[] = "Extracting files...";
inline constexpr Counted kFinished{"Done: %n file extracted", "Done: %n files extracted"};
inline constexpr Counted kStopped{"Stopped: %n file extracted before the stop",
                                  "Stopped: %n files extracted before the stop"};
// %1: the totals ("2 written, 1 failed").
inline constexpr Counted kNotWritten{"%n entry could not be written (%1)",
                                     "%n entries could not be written (%1)"};
inline constexpr char kCloneFound[] =
    "A second copy of an app begins at %1: it and everything after it go under clone/";

// The status beside the progress bar after a run with problems:
// "12 files written, 3 could not be written" or "..., the backup ended early".
inline constexpr Counted kStatusWritten{"%n file written", "%n files written"};
inline constexpr Counted kStatusNotWritten{"%n could not be written", "%n could not be written"};
inline constexpr char kStatusEndedEarly[] = "the backup ended early";
inline constexpr char kStatusDamaged[] = "the backup is damaged";
inline constexpr char kStatusJoin[] = "%1, %2";

// Beside the progress bar during a run: the rate over the last seconds and,
// once it means something, the time left.
inline constexpr char kRate[] = "%1 MiB/s";
inline constexpr char kTimeLeft[] = "%1 left";
// Instead, while a derivation of the key has taken over a second; %1: how
// much of it is done, in percent.
inline constexpr char kDerivingKey[] = "Deriving the key from the password... %1%";

}  // namespace messages

// One of the texts above in the language of `catalog`.
inline std::string Translated(const TextCatalog& catalog, const char* english) {
    return catalog.Translate(messages::kContext, english);
}
inline std::string Translated(const TextCatalog& catalog, const messages::Counted& text,
                              std::int64_t count) {
    return catalog.TranslatePlural(messages::kContext, text.one, text.many, count);
}
