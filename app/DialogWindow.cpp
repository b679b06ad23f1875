/*
 * Carries a job's calls over to the dialog's thread. Methods given text convert it from UTF-8 on
 * the calling thread, then pass OnUiThread a lambda that works on their locals by reference. After
 * Detach the lambdas are skipped and those locals keep their initial values.
 */
#include "app/DialogWindow.h"

#include <QCoreApplication>
#include <QThread>

#include "app/CqelvorDlg.h"
#include "app/QtString.h"

DialogWindow::DialogWindow(CqelvorDlg& dialog) : dialog(&dialog) {}

void DialogWindow::Detach() {
    dialog = nullptr;
}

template <typename Call>
void DialogWindow::OnUiThread(const Call& call) {
    QCoreApplication* const app = QCoreApplication::instance();
    // Tests the pointer when the call runs, not when it is queued, since Detach may come in
    // between.
    const auto guarded = [this, &call] {
        if (dialog != nullptr) {
            call(*dialog);
        }
    };
    // A blocking queued call to the caller's own thread would deadlock.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        guarded();
        return;
    }
    QMetaObject::invokeMethod(app, guarded, Qt::BlockingQueuedConnection);
}

std::string DialogWindow::FieldText(JobField field) {
    QString text;
    OnUiThread([&](CqelvorDlg& dlg) { text = dlg.FieldText(field); });
    return Utf8FromQt(text);
}

void DialogWindow::ClearLog() {
    OnUiThread([](CqelvorDlg& dlg) { dlg.logEdit->clear(); });
}

void DialogWindow::AppendLog(const std::string& text) {
    const QString shown = QtFromUtf8(text);
    OnUiThread([&](CqelvorDlg& dlg) {
        // Waiting lines go in first, so this text lands after them.
        dlg.ShowWaitingLines();
        dlg.AppendLog(shown);
    });
}

void DialogWindow::ShowWarning(const std::string& text) {
    const QString shown = QtFromUtf8(text);
    OnUiThread([&](CqelvorDlg& dlg) {
        dlg.ShowWaitingLines();
        dlg.ShowWarning(shown);
    });
}

bool DialogWindow::AskYesNo(const std::string& question) {
    const QString shown = QtFromUtf8(question);
    // Stays the answer, a no, if the dialog is gone.
    bool yes = false;
    OnUiThread([&](CqelvorDlg& dlg) { yes = dlg.AskYesNo(shown, true); });
    return yes;
}

bool DialogWindow::AskPassword(const std::string& prompt, std::string& password) {
    const QString shown = QtFromUtf8(prompt);
    bool given = false;
    OnUiThread([&](CqelvorDlg& dlg) { given = dlg.AskPassword(shown, password); });
    return given;
}

void DialogWindow::JobStarted(std::shared_ptr<JobStatus> status) {
    // Moving is possible because OnUiThread runs the call at most once.
    OnUiThread([&](CqelvorDlg& dlg) { dlg.JobStarted(std::move(status)); });
}

void DialogWindow::JobEnded(const JobSummary& summary) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.JobEnded(summary); });
}
