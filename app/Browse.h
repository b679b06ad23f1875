#pragma once

// The two browse commands' choosers. Each opens where the path already in
// its field points, and returns an empty text when the user cancels.

#include <QString>

class QWidget;

// A backup file to open: "Android backups (*.ab *.bak)" first, "All files (*)".
QString SelectBackupFile(QWidget* owner, const QString& current);

// A folder; the result ends in "/".
QString SelectFolder(QWidget* owner, const QString& current);
