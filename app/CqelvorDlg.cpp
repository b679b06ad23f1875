#include "app/CqelvorDlg.h"

#include <openssl/crypto.h>

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <cstring>

#include "app/Browse.h"
#include "app/DialogJobWindow.h"
#include "app/DialogTexts.h"
#include "app/DialogUnits.h"
#include "app/ExtractJob.h"
#include "app/ProgressText.h"
#include "app/QtDialogSurface.h"
#include "app/QtString.h"
#include "app/QtTextCatalog.h"
#include "app/QtUiThread.h"
#include "app/res/AppIcon.h"
#include "dravik/Version.h"
#include "engine/stream/PasswordTries.h"
#include "platform/FileChecks.h"
#include "platform/Folders.h"

namespace {

using namespace dialog;

// What the dialog's jobs reach it through, for as long as the program runs
// (a job may outlive the dialog).
const QtUiThread kUiThread;
const QtTextCatalog kCatalog;

// The local path of the first local file or folder a drag carries.
QString DraggedPath(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return QString();
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return QString();
}

// Overwrites the characters of a text that holds a secret.
void Overwrite(QString& text) {
    if (!text.isEmpty()) {
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

}  // namespace

CqelvorDlg::CqelvorDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      fileEdit(new QLineEdit(this)),
      folderEdit(new QLineEdit(this)),
      logEdit(new QPlainTextEdit(this)),
      extractButton(new QPushButton(Tr(kExtract), this)),
      browseFileButton(new QPushButton(QStringLiteral("..."), this)),
      browseFolderButton(new QPushButton(QStringLiteral("..."), this)),
      openFolderButton(new QPushButton(Tr(kOpenFolder), this)),
      progressBar(new QProgressBar(this)),
      statusIcon(new QLabel(this)),
      statusText(new QLabel(this)),
      surface(std::make_unique<QtDialogSurface>(*this)),
      window(std::make_shared<DialogJobWindow>(*surface, kUiThread, kCatalog)),
      logRepaint(new QTimer(this)),
      progressTimer(new QTimer(this)) {
    setWindowTitle(QString::fromUtf8(version::kWindowTitle));
    setWindowIcon(DravikIcon());
    fileEdit->setObjectName(QStringLiteral("fileEdit"));
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    logEdit->setObjectName(QStringLiteral("logEdit"));
    extractButton->setObjectName(QStringLiteral("extractButton"));
    browseFileButton->setObjectName(QStringLiteral("browseFileButton"));
    browseFolderButton->setObjectName(QStringLiteral("browseFolderButton"));
    openFolderButton->setObjectName(QStringLiteral("openFolderButton"));
    progressBar->setObjectName(QStringLiteral("progressBar"));
    statusIcon->setObjectName(QStringLiteral("statusIcon"));
    statusText->setObjectName(QStringLiteral("statusText"));

    // Enter in either field presses the extract button.
    for (QPushButton* button : {browseFileButton, browseFolderButton, openFolderButton}) {
        button->setAutoDefault(false);
    }
    extractButton->setDefault(true);
    // The pane can be read, selected and copied, not changed; it wraps
    // nothing and scrolls both ways, so a long path is never cut off.
    logEdit->setReadOnly(true);
    logEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    logEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    logEdit->setUndoRedoEnabled(false);
    logEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Files and folders dropped anywhere on the window reach dropEvent: the
    // fields and the pane would take them as text.
    setAcceptDrops(true);
    for (QWidget* edit : std::initializer_list<QWidget*>{fileEdit, folderEdit, logEdit}) {
        edit->setAcceptDrops(false);
    }
    logEdit->viewport()->setAcceptDrops(false);
    progressBar->setRange(0, kProgressSteps);
    progressBar->setValue(0);
    progressBar->hide();
    SetBarState("normal");
    openFolderButton->hide();
    statusIcon->setScaledContents(true);
    statusIcon->hide();
    statusText->setTextFormat(Qt::PlainText);
    statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    LayOut();

    logRepaint->setSingleShot(true);
    logRepaint->setInterval(kLogRepaintMs);
    connect(logRepaint, &QTimer::timeout, this, [this] { logEdit->setUpdatesEnabled(true); });
    progressTimer->setInterval(kProgressMs);
    connect(progressTimer, &QTimer::timeout, this, [this] {
        window->ShowWaitingLines();
        DrawProgress();
    });

    connect(extractButton, &QPushButton::clicked, this, &CqelvorDlg::OnExtract);
    connect(browseFileButton, &QPushButton::clicked, this, &CqelvorDlg::OnBrowseFile);
    connect(browseFolderButton, &QPushButton::clicked, this, &CqelvorDlg::OnBrowseFolder);
    connect(openFolderButton, &QPushButton::clicked, this, &CqelvorDlg::OnOpenFolder);
    fileEdit->setFocus();
}

CqelvorDlg::~CqelvorDlg() {
    window->Detach();
}

void CqelvorDlg::LayOut() {
    using dialog::Anchor;
    const DialogUnits du(font());
    smallest = QSize(du.X(279), du.Y(163));

    auto* group = new QGroupBox(this);
    group->lower();
    auto* fileLabel = new QLabel(Tr(kBackupLabel), this);
    auto* folderLabel = new QLabel(Tr(kFolderLabel), this);
    for (QLabel* label : {fileLabel, folderLabel}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    fileLabel->setBuddy(fileEdit);
    folderLabel->setBuddy(folderEdit);

    const auto place = [&](QWidget* widget, int x, int y, int width, int height, Anchor anchor) {
        const QRect rect = du.Rect(x, y, width, height);
        places.push_back(
            {widget, {dialog::Box{rect.x(), rect.y(), rect.width(), rect.height()}, anchor}});
    };
    place(group, 1, 0, 276, 77, Anchor::Wide);
    place(fileLabel, 10, 12, 38, 8, Anchor::Fixed);
    place(folderLabel, 10, 32, 38, 8, Anchor::Fixed);
    place(fileEdit, 49, 11, 196, 12, Anchor::Wide);
    place(folderEdit, 49, 31, 196, 12, Anchor::Wide);
    place(browseFileButton, 252, 11, 17, 11, Anchor::Right);
    place(browseFolderButton, 252, 31, 17, 11, Anchor::Right);
    place(openFolderButton, 10, 52, 68, 15, Anchor::Fixed);
    place(extractButton, 85, 49, 76, 21, Anchor::Fixed);
    place(progressBar, 168, 53, 101, 13, Anchor::Wide);
    place(statusIcon, 3, 80, 9, 9, Anchor::Fixed);
    place(statusText, 14, 80, 262, 9, Anchor::Wide);
    place(logEdit, 1, 90, 276, 71, Anchor::Whole);
    setMinimumSize(smallest);
    resize(smallest);
    PlaceControls();

    // Tab order as the controls were laid out.
    setTabOrder(fileEdit, folderEdit);
    setTabOrder(folderEdit, browseFileButton);
    setTabOrder(browseFileButton, browseFolderButton);
    setTabOrder(browseFolderButton, openFolderButton);
    setTabOrder(openFolderButton, extractButton);
    setTabOrder(extractButton, logEdit);

    // Centred on the screen it opens on.
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void CqelvorDlg::PlaceControls() {
    const int extraWidth = width() - smallest.width();
    const int extraHeight = height() - smallest.height();
    for (const auto& [widget, where] : places) {
        const dialog::Box box =
            dialog::Anchored(where.first, where.second, extraWidth, extraHeight);
        widget->setGeometry(box.x, box.y, box.width, box.height);
    }
}

void CqelvorDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

void CqelvorDlg::SetBarState(const char* state) {
    progressBar->setProperty("state", QString::fromLatin1(state));
    QPalette palette = progressBar->style()->standardPalette();
    if (std::strcmp(state, "error") == 0) {
        palette.setColor(QPalette::Highlight, QColor(0xC4, 0x2B, 0x1C));
    } else if (std::strcmp(state, "paused") == 0) {
        palette.setColor(QPalette::Highlight, QColor(0xC7, 0x8A, 0x00));
    } else {
        palette = QPalette();
    }
    progressBar->setPalette(palette);
}

void CqelvorDlg::Preset(const QString& backup, const QString& folder) {
    fileEdit->setText(backup);
    folderEdit->setText(folder);
    presetFolder = folder;
}

QString CqelvorDlg::FieldText(JobField field) const {
    return field == JobField::BackupFile ? fileEdit->text() : folderEdit->text();
}

void CqelvorDlg::AppendLog(const QString& text) {
    // Appends come in bursts during an extraction; painting after each one
    // would take a core from the extraction. The pane is painted again when
    // the burst has gone on for a moment (or ended).
    if (logEdit->updatesEnabled()) {
        logEdit->setUpdatesEnabled(false);
        logRepaint->start();
    }
    logEdit->moveCursor(QTextCursor::End);
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    logEdit->insertPlainText(plain);
    logEdit->moveCursor(QTextCursor::End);
    logEdit->ensureCursorVisible();
    QScrollBar* const lines = logEdit->verticalScrollBar();
    lines->setValue(lines->maximum());
}

void CqelvorDlg::ShowWarning(const QString& text) {
    // Owned by the dialog; if the dialog goes while the box is open, the box
    // goes with it and is not deleted twice.
    const QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, Tr(messages::kCaption), text, QMessageBox::Ok, this);
    box->exec();
    delete box.data();
}

bool CqelvorDlg::AskYesNo(const QString& question, bool yesByDefault) {
    const QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Question, Tr(messages::kCaption), question,
                        QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    const bool yes = box->exec() == QMessageBox::Yes;
    delete box.data();
    return yes;
}

bool CqelvorDlg::AskPassword(const QString& prompt, std::string& password) {
    const QPointer<QInputDialog> box = new QInputDialog(this);
    box->setWindowTitle(Tr(kPasswordTitle));
    box->setLabelText(prompt);
    box->setInputMode(QInputDialog::TextInput);
    box->setTextEchoMode(QLineEdit::Password);
    const bool given = box->exec() == QDialog::Accepted;
    if (box.isNull()) {
        return false;
    }
    QString answer = box->textValue();
    // The field lets go of the text, so that overwriting it reaches the
    // characters the field held rather than a copy.
    box->setTextValue(QString());
    if (given) {
        QByteArray bytes = answer.toUtf8();
        password.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    Overwrite(answer);
    delete box.data();
    return given;
}

void CqelvorDlg::OnExtract() {
    if (status) {
        // Cancel: the job stops at the engine's next check and ends itself.
        status->stop.request_stop();
        extractButton->setText(Tr(kStopping));
        extractButton->setEnabled(false);
        return;
    }
    // A folder named on the command line is made without asking, as dravik
    // would make it (once the backup has opened).
    const bool preset = !presetFolder.isEmpty() && folderEdit->text() == presetFolder;
    ::OnExtract(window, !preset);
}

void CqelvorDlg::JobStarted(std::shared_ptr<JobStatus> started) {
    status = std::move(started);
    jobFolder = folderEdit->text();
    for (QWidget* control : std::initializer_list<QWidget*>{fileEdit, folderEdit, browseFileButton,
                                                            browseFolderButton}) {
        control->setEnabled(false);
    }
    openFolderButton->hide();
    extractButton->setText(Tr(kCancel));
    progressBar->setValue(0);
    SetBarState("normal");
    progressBar->show();
    statusIcon->hide();
    statusText->clear();
    statusText->setToolTip(QString());
    meter.emplace(status->backupSize.load(std::memory_order_relaxed));
    DrawProgress();
    progressTimer->start();
}

void CqelvorDlg::JobEnded(const JobSummary& summary) {
    const JobEnd end = summary.end;
    DrawProgress();
    progressTimer->stop();
    if (end == JobEnd::Extracted && !summary.problems) {
        progressBar->setValue(kProgressSteps);
    }
    // A run that did not write everything ends on a bar that does not say
    // success, a warning icon and the counts beside it.
    SetBarState(!summary.problems ? "normal" : end == JobEnd::Stopped ? "paused" : "error");
    const QString said = QString::fromStdString(summary.status);
    statusText->setText(said);
    statusText->setToolTip(said);
    if (summary.problems) {
        const int side = statusIcon->height();
        statusIcon->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(side, side)));
    }
    statusIcon->setVisible(summary.problems);
    status.reset();
    meter.reset();
    for (QWidget* control : std::initializer_list<QWidget*>{fileEdit, folderEdit, browseFileButton,
                                                            browseFolderButton}) {
        control->setEnabled(true);
    }
    extractButton->setText(Tr(kExtract));
    extractButton->setEnabled(true);
    openFolderButton->setVisible(end == JobEnd::Extracted);
    if (end == JobEnd::NotOpened) {
        progressBar->hide();
    }
    Q_EMIT JobFinished();
    if (closeWhenStopped) {
        closeWhenStopped = false;
        QDialog::reject();
    }
}

void CqelvorDlg::DrawProgress() {
    if (!status) {
        return;
    }
    const std::int64_t size = status->backupSize.load(std::memory_order_relaxed);
    const std::int64_t bytes = status->backupBytes.load(std::memory_order_relaxed);
    const std::int64_t files = status->filesWritten.load(std::memory_order_relaxed);
    if (size > 0) {
        const std::int64_t step = std::min<std::int64_t>(bytes, size) * kProgressSteps / size;
        progressBar->setValue(static_cast<int>(step));
    }
    progressBar->setFormat(QStringLiteral("%p%  ") +
                           Tr(kFilesWritten.one, kFilesWritten.many, files));
    if (meter) {
        const auto now = RateMeter::Clock::now();
        const RateMeter::Reading reading = meter->Sample(bytes, now);
        std::string said = DerivationText(*status, now, window->Catalog());
        if (said.empty()) {
            said = RateText(reading, window->Catalog());
        }
        statusText->setText(QString::fromStdString(said));
    }
}

void CqelvorDlg::reject() {
    if (!status) {
        QDialog::reject();
        return;
    }
    if (closeWhenStopped || !AskYesNo(Tr(kStopQuestion), false)) {
        return;  // already stopping (the window closes when the job ends), or kept running
    }
    if (!status) {
        QDialog::reject();  // the job ended while the question was open
        return;
    }
    closeWhenStopped = true;
    status->stop.request_stop();
    extractButton->setText(Tr(kStopping));
    extractButton->setEnabled(false);
}

void CqelvorDlg::OnBrowseFile() {
    if (const QString chosen = SelectBackupFile(this, fileEdit->text()); !chosen.isEmpty()) {
        fileEdit->setText(chosen);
    }
}

void CqelvorDlg::OnBrowseFolder() {
    if (const QString chosen = SelectFolder(this, folderEdit->text()); !chosen.isEmpty()) {
        folderEdit->setText(chosen);
    }
}

void CqelvorDlg::OnOpenFolder() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(jobFolder));
}

void CqelvorDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!status && !DraggedPath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CqelvorDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (!status && !DraggedPath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CqelvorDlg::dropEvent(QDropEvent* event) {
    const QString path = DraggedPath(event->mimeData());
    if (status || path.isEmpty()) {
        return;
    }
    // A folder is where to extract to, wherever it lands; a file is the backup.
    if (QFileInfo(path).isDir()) {
        folderEdit->setText(path);
    } else {
        fileEdit->setText(path);
    }
    event->acceptProposedAction();
}
