#include "app/Browse.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/QtTextCatalog.h"

namespace {

// The folder a chooser opens at: the typed path's folder, or the nearest
// existing folder above it; empty when nothing is typed.
QString StartFolder(const QString& typed, bool typedIsFolder) {
    if (typed.trimmed().isEmpty()) {
        return QString();
    }
    QFileInfo info(typed);
    QDir folder =
        typedIsFolder && info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
    while (!folder.exists() && folder.cdUp()) {
    }
    return folder.exists() ? folder.absolutePath() : QString();
}

}  // namespace

QString SelectBackupFile(QWidget* owner, const QString& current) {
    QFileDialog dialog(owner, Tr("Choose the backup file"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({Tr("Android backups (*.ab *.bak)"), Tr("All files (*)")});
    if (const QString start = StartFolder(current, false); !start.isEmpty()) {
        dialog.setDirectory(start);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

QString SelectFolder(QWidget* owner, const QString& current) {
    QFileDialog dialog(owner, Tr("Choose a folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (const QString start = StartFolder(current, true); !start.isEmpty()) {
        dialog.setDirectory(start);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    QString path = dialog.selectedFiles().constFirst();
    if (!path.isEmpty() && !path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}
