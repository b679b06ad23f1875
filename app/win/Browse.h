#pragma once

// The two choosers behind the "..." buttons: the system's file dialog
// (IFileOpenDialog), for a backup file (filters "Android backups (*.ab *.bak)" and
// "All files") or for a folder, opening where the typed path points (or the
// nearest existing folder above it). Empty when the user cancels.

#include <windows.h>

#include <string>

#include "engine/TextCatalog.h"

std::wstring ChooseBackupFile(HWND owner, const std::wstring& typed, const TextCatalog& catalog);
std::wstring ChooseFolder(HWND owner, const std::wstring& typed, const TextCatalog& catalog);
