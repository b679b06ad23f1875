#include "app/DialogWindow.h"

#include <QCoreApplication>
#include <QThread>

#include "app/CqelvorDlg.h"

DialogWindow::DialogWindow(CqelvorDlg& dialog) : dialog(&dialog) {}

void DialogWindow::Detach() {
    dialog = nullptr;
}

template <typename Call>
void DialogWindow::OnUiThread(const Call& call) {
    QCoreApplication* const app = QCoreApplication::instance();
    const auto guarded = [this, &call] {
        if (dialog != nullptr) {
            call(*dialog);
        }
    };
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        guarded();
        return;
    }
    QMetaObject::invokeMethod(app, guarded, Qt::BlockingQueuedConnection);
}

QString DialogWindow::FieldText(JobField field) {
    QString text;
    OnUiThread([&](CqelvorDlg& dlg) { text = dlg.FieldText(field); });
    return text;
}

void DialogWindow::ClearLog() {
    OnUiThread([](CqelvorDlg& dlg) { dlg.logEdit->clear(); });
}

void DialogWindow::AppendLog(const QString& text) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.AppendLog(text); });
}

void DialogWindow::ShowWarning(const QString& text) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.ShowWarning(text); });
}

bool DialogWindow::AskYesNo(const QString& question) {
    bool yes = false;
    OnUiThread([&](CqelvorDlg& dlg) { yes = dlg.AskYesNo(question, true); });
    return yes;
}

bool DialogWindow::AskPassword(const QString& prompt, std::string& password) {
    bool given = false;
    OnUiThread([&](CqelvorDlg& dlg) { given = dlg.AskPassword(prompt, password); });
    return given;
}

void DialogWindow::JobStarted(std::shared_ptr<JobStatus> status) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.JobStarted(std::move(status)); });
}

void DialogWindow::JobEnded(const JobSummary& summary) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.JobEnded(summary); });
}
