#include "DialogExtraction.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/CqelvorDlg.h"
#include "app/RunningJobs.h"

namespace {

// Quits an event loop when the watched widget becomes enabled.
class EnabledAgain : public QObject {
public:
    EnabledAgain(QWidget& watched, QEventLoop& loop) : loop(&loop) {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled()) {
            when = std::chrono::steady_clock::now();
            loop->quit();
        }
        return false;
    }

public:
    std::chrono::steady_clock::time_point when;

private:
    QEventLoop* loop;
};

}  // namespace

DialogExtraction ExtractThroughDialog(const QString& backup, const QString& folder) {
    DialogExtraction result;
    CqelvorDlg dialog;
    dialog.show();
    QApplication::processEvents();
    dialog.fileEdit->setText(backup);
    dialog.folderEdit->setText(folder);

    QEventLoop loop;
    EnabledAgain enabled(*dialog.extractButton, loop);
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
    if (!dialog.extractButton->isEnabled()) {
        loop.exec();
    } else {
        enabled.when = std::chrono::steady_clock::now();
    }
    result.seconds = std::chrono::duration<double>(enabled.when - start).count();
    boxWatch.stop();

    const QStringList lines = dialog.logEdit->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    result.lastLogLine = lines.isEmpty() ? QString() : lines.last();
    // The job thread returns right after enabling the button.
    while (RunningJobs().load() != 0) {
        std::this_thread::yield();
    }
    return result;
}
