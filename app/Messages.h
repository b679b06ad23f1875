#pragma once

// The texts the extract command and its job show, in English. Each goes
// through the window's catalog (context kContext) into the user's language;
// a path or a number is added by the caller, on a line of its own or in
// place of %1.

namespace messages {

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

// Log lines.
inline constexpr char kPasswordCancelled[] = "No password was given: nothing was extracted.";
inline constexpr char kPasswordAccepted[] = "Password accepted.";
inline constexpr char kOpened[] = "Backup opened";
inline constexpr char kStarting[] = "Extracting files...";
inline constexpr char kFinished[] = "Done: %1 files extracted";
inline constexpr char kStopped[] = "Stopped: %1 files extracted before the stop";
inline constexpr char kNotWritten[] = "%1 entries could not be written (%2)";
inline constexpr char kCloneFound[] =
    "A second copy of an app begins at %1: it and everything after it go under clone/";

}  // namespace messages
