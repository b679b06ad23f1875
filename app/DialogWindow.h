#pragma once

// DialogWindow: the dialog as its jobs see it. A call from a job or pump
// thread is carried out by the user-interface thread while the caller waits
// (a blocking queued call); a call on the user-interface thread runs at once.
// Once the dialog is gone every call does nothing, so a job that outlives
// its window never touches it.

#include <QString>

#include "app/JobWindow.h"

class CqelvorDlg;

class DialogWindow : public JobWindow<QString> {
public:
    explicit DialogWindow(CqelvorDlg& dialog);

    // User-interface thread only: the dialog is going away.
    void Detach();

    QString FieldText(JobField field) override;
    void ClearLog() override;
    void AppendLog(const QString& text) override;
    void SetExtractEnabled(bool enabled) override;
    void ShowWarning(const QString& text) override;

private:
    template <typename Call>
    void OnUiThread(const Call& call);

    CqelvorDlg* dialog;  // read and written on the user-interface thread only
};
