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

void DialogWindow::SetExtractEnabled(bool enabled) {
    OnUiThread([enabled](CqelvorDlg& dlg) { dlg.extractButton->setEnabled(enabled); });
}

void DialogWindow::ShowWarning(const QString& text) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.ShowWarning(text); });
}
