#include "app/Browse.h"

#include <QFileDialog>

QString SelectBackupFile(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Shown as "All Files (*.*)"; the pattern that applies is "*", since on
    // Linux "*.*" would hide every name without a dot.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("All Files (*.*) (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

QString SelectFolder(QWidget* owner) {
    QFileDialog dialog(owner, QStringLiteral("请选择目录"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    QString path = dialog.selectedFiles().constFirst();
    if (!path.isEmpty() && !path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}
