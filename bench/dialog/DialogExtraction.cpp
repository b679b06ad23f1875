#include "DialogExtraction.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/CqelvorDlg.h"
#include "app/RunningJobs.h"

DialogExtraction ExtractThroughDialog(const QString& backup, const QString& folder) {
    DialogExtraction result;
    CqelvorDlg dialog;
    dialog.show();
    QApplication::processEvents();
    dialog.fileEdit->setText(backup);
    dialog.folderEdit->setText(folder);

    QEventLoop loop;
    std::chrono::steady_clock::time_point ended;
    QObject::connect(&dialog, &CqelvorDlg::JobFinished, &loop, [&] {
        ended = std::chrono::steady_clock::now();
        loop.quit();
    });
    // A message box means the extraction did not happen: note it and close
    // it, so that the job can end.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&result] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            result.warning = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    boxWatch.start(250);

    const auto start = std::chrono::steady_clock::now();
    dialog.extractButton->click();
    if (dialog.JobRunning()) {
        loop.exec();
    } else {
        ended = std::chrono::steady_clock::now();
    }
    result.seconds = std::chrono::duration<double>(ended - start).count();
    boxWatch.stop();

    const QStringList lines = dialog.logEdit->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    result.lastLogLine = lines.isEmpty() ? QString() : lines.last();
    // The job thread returns right after telling the window that it ended.
    WaitForRunningJobs(std::chrono::seconds(60));
    return result;
}
