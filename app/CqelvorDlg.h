#pragma once

// CqelvorDlg: the Dravik dialog. Two path fields with browse buttons, the
// extract button (the default button: Enter in a field starts the
// extraction; during a job it is Cancel), a progress bar, an "Open folder"
// button after a run, a status line (the rate and the time left during a
// job; after it, what was written, with a warning icon when something was
// not) and the read-only log pane, laid out in dialog units; the window can
// be resized and maximised, never below that layout, and the fields, the
// bar, the status and the log grow with it. Escape or closing the window
// during a job asks whether to stop it; on yes the window closes once the
// job has stopped. A backup file or a folder dropped on the window fills
// its field.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/DialogLayout.h"
#include "app/JobWindow.h"
#include "engine/RateMeter.h"

class DialogJobWindow;
class QtDialogSurface;

class CqelvorDlg : public QDialog {
    Q_OBJECT

public:
    explicit CqelvorDlg(QWidget* parent = nullptr);
    ~CqelvorDlg() override;

    // The fields as `qelvor FILE [FOLDER]` gives them. A folder given here
    // is created without asking when the extraction starts.
    void Preset(const QString& backup, const QString& folder);

    // Appends text that holds its own "\r\n" line breaks at the end of the
    // log pane and brings the last line into view (the pane keeps all of it).
    void AppendLog(const QString& text);

    // A warning box owned by the dialog: caption "Notice", OK alone.
    void ShowWarning(const QString& text);
    // A question box owned by the dialog: Yes and No, one of them the
    // default (Enter).
    bool AskYesNo(const QString& question, bool yesByDefault);
    // The password box: hidden echo, OK and Cancel. The answer's UTF-8
    // bytes go into `password`; the box's copies are overwritten.
    bool AskPassword(const QString& prompt, std::string& password);

    QString FieldText(JobField field) const;

    // A job's life as the window shows it (user-interface thread).
    void JobStarted(std::shared_ptr<JobStatus> status);
    void JobEnded(const JobSummary& summary);
    bool JobRunning() const { return status != nullptr; }

    // The dialog as its jobs see it.
    const std::shared_ptr<DialogJobWindow>& Window() const { return window; }

    QLineEdit* const fileEdit;
    QLineEdit* const folderEdit;
    QPlainTextEdit* const logEdit;
    QPushButton* const extractButton;
    QPushButton* const browseFileButton;
    QPushButton* const browseFolderButton;
    QPushButton* const openFolderButton;
    QProgressBar* const progressBar;
    QLabel* const statusIcon;
    QLabel* const statusText;

Q_SIGNALS:
    // A job has ended and the window is ready for the next one.
    void JobFinished();

public Q_SLOTS:
    // Escape and the window's close button: with a job running, asks
    // whether to stop it, and closes once it has stopped.
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnExtract();
    void OnBrowseFile();
    void OnBrowseFolder();
    void OnOpenFolder();
    void DrawProgress();
    void LayOut();
    void PlaceControls();
    // The bar's look: "normal", "error" (a run with problems) or "paused" (a
    // stopped run), also its "state" property.
    void SetBarState(const char* state);

    std::unique_ptr<QtDialogSurface> surface;
    std::shared_ptr<DialogJobWindow> window;
    // While lines pour in, the log pane is repainted at most this often
    // instead of after every append.
    QTimer* const logRepaint;
    // Draws the running job's figures and shows the lines of its log.
    QTimer* const progressTimer;
    std::shared_ptr<JobStatus> status;  // the running job's; null between jobs
    std::optional<RateMeter> meter;     // the running job's rate
    // Each control's place in the smallest window, and how it moves.
    std::vector<std::pair<QWidget*, std::pair<dialog::Box, dialog::Anchor>>> places;
    QSize smallest;
    QString jobFolder;     // the output folder of the last job
    QString presetFolder;  // the folder given on the command line
    bool closeWhenStopped = false;
};
