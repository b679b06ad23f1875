#pragma once

// The two browse commands' choosers. Each returns an empty text when the
// user cancels.

#include <QString>

class QWidget;

// A file to open, any name, with the filter "All Files (*.*)".
QString SelectBackupFile(QWidget* owner);

// A folder, titled "请选择目录"; the result ends in "/".
QString SelectFolder(QWidget* owner);
