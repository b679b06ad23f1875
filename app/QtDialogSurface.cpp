#include "app/QtDialogSurface.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

#include "app/CqelvorDlg.h"
#include "app/QtString.h"

void QtUiThread::Run(const std::function<void()>& call) const {
    QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

std::string QtDialogSurface::FieldText(JobField field) {
    return Utf8FromQt(dialog.FieldText(field));
}

void QtDialogSurface::ClearLog() {
    dialog.logEdit->clear();
}

void QtDialogSurface::AppendLog(const std::string& text) {
    dialog.AppendLog(QtFromUtf8(text));
}

void QtDialogSurface::ShowWarning(const std::string& text) {
    dialog.ShowWarning(QtFromUtf8(text));
}

bool QtDialogSurface::AskYesNo(const std::string& question) {
    return dialog.AskYesNo(QtFromUtf8(question), true);
}

bool QtDialogSurface::AskPassword(const std::string& prompt, std::string& password) {
    return dialog.AskPassword(QtFromUtf8(prompt), password);
}

void QtDialogSurface::JobStarted(std::shared_ptr<JobStatus> status) {
    dialog.JobStarted(std::move(status));
}

void QtDialogSurface::JobEnded(const JobSummary& summary) {
    dialog.JobEnded(summary);
}
