#pragma once

// CqelvorDlg: the Dravik dialog. Two path fields with browse buttons, the
// extract button and the log pane, laid out in dialog units on a window of
// fixed size. Enter or Escape closes it; there is no default button.

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/JobWindow.h"

class DialogWindow;

class CqelvorDlg : public QDialog {
public:
    explicit CqelvorDlg(QWidget* parent = nullptr);
    ~CqelvorDlg() override;

    // Appends text that holds its own "\r\n" line breaks at the end of the
    // log pane, clearing the pane first when it holds more than 20000 code
    // units (line breaks counting two), and brings the last line into view.
    void AppendLog(const QString& text);

    // A warning box owned by the dialog: caption "提示", OK alone.
    void ShowWarning(const QString& text);

    QString FieldText(JobField field) const;

    // The dialog as its jobs see it.
    const std::shared_ptr<DialogWindow>& Window() const { return window; }

    QLineEdit* const fileEdit;
    QLineEdit* const folderEdit;
    QPlainTextEdit* const logEdit;
    QPushButton* const extractButton;
    QPushButton* const browseFileButton;
    QPushButton* const browseFolderButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnExtract();
    void OnBrowseFile();
    void OnBrowseFolder();
    void LayOut();

    std::shared_ptr<DialogWindow> window;
    // While lines pour in, the log pane is repainted at most this often
    // instead of after every append.
    QTimer* const logRepaint;
};
