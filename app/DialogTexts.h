#pragma once

// What both dialogs (the Qt one and the Win32 one) show beyond Messages.h,
// and how they pace their drawing. The texts are English and go through the
// window's catalog in the context messages::kContext.

#include "app/Messages.h"

namespace dialog {

// The characters of lines of files written that the log pane holds before
// it is emptied; the lines of entries not written are shown again at once,
// so that the pane never loses one.
inline constexpr int kLogLimit = 20000;
// While lines pour into the log pane, how often it is repainted; how often
// a job's progress is drawn and the lines waiting in its log are shown.
inline constexpr int kLogRepaintMs = 40;
inline constexpr int kProgressMs = 100;
// The progress bar's range.
inline constexpr int kProgressSteps = 1000;

inline constexpr char kExtract[] = "Extract";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kStopping[] = "Stopping...";
inline constexpr char kOpenFolder[] = "Open folder";
inline constexpr char kBackupLabel[] = "Backup";
inline constexpr char kFolderLabel[] = "Extract to";
inline constexpr messages::Counted kFilesWritten{"%n file", "%n files"};
inline constexpr char kPasswordTitle[] = "Password";
inline constexpr char kStopQuestion[] = "An extraction is running. Stop it and close the window?";

}  // namespace dialog
