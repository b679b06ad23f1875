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
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrl>

#include "app/Browse.h"
#include "app/DialogTexts.h"
#include "app/DialogUnits.h"
#include "app/DialogWindow.h"
#include "app/ExtractJob.h"
#include "app/QtWideText.h"
#include "app/res/AppIcon.h"
#include "dravik/Version.h"
#include "engine/stream/PasswordTries.h"
#include "platform/FileChecks.h"
#include "platform/Folders.h"

namespace {

using namespace dialog;

// The text's length with each line break counted as the two units of
// "\r\n", from the document's own counts (no copy of the text): every block
// but the last ends in a break, which characterCount counts once, and the
// document's final block end is counted too.
qsizetype LogLength(const QPlainTextEdit& log) {
    const QTextDocument& document = *log.document();
    const qsizetype breaks = document.blockCount() - 1;
    return (document.characterCount() - 1) + breaks;
}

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
                          Qt::WindowCloseButtonHint),
      fileEdit(new QLineEdit(this)),
      folderEdit(new QLineEdit(this)),
      logEdit(new QPlainTextEdit(this)),
      extractButton(new QPushButton(Tr(kExtract), this)),
      browseFileButton(new QPushButton(QStringLiteral("..."), this)),
      browseFolderButton(new QPushButton(QStringLiteral("..."), this)),
      openFolderButton(new QPushButton(Tr(kOpenFolder), this)),
      progressBar(new QProgressBar(this)),
      window(std::make_shared<DialogWindow>(*this)),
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

    // Enter in either field presses the extract button.
    for (QPushButton* button : {browseFileButton, browseFolderButton, openFolderButton}) {
        button->setAutoDefault(false);
    }
    extractButton->setDefault(true);
    // The pane is editable, wraps nothing and scrolls both ways.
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
    openFolderButton->hide();

    LayOut();

    logRepaint->setSingleShot(true);
    logRepaint->setInterval(kLogRepaintMs);
    connect(logRepaint, &QTimer::timeout, this, [this] { logEdit->setUpdatesEnabled(true); });
    progressTimer->setInterval(kProgressMs);
    connect(progressTimer, &QTimer::timeout, this, &CqelvorDlg::DrawProgress);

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
    const DialogUnits du(font());
    setFixedSize(du.X(279), du.Y(163));

    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(1, 0, 276, 77));
    group->lower();
    auto* fileLabel = new QLabel(Tr(kBackupLabel), this);
    fileLabel->setGeometry(du.Rect(10, 12, 38, 8));
    auto* folderLabel = new QLabel(Tr(kFolderLabel), this);
    folderLabel->setGeometry(du.Rect(10, 32, 38, 8));
    for (QLabel* label : {fileLabel, folderLabel}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    fileLabel->setBuddy(fileEdit);
    folderLabel->setBuddy(folderEdit);

    fileEdit->setGeometry(du.Rect(49, 11, 196, 12));
    folderEdit->setGeometry(du.Rect(49, 31, 196, 12));
    browseFileButton->setGeometry(du.Rect(252, 11, 17, 11));
    browseFolderButton->setGeometry(du.Rect(252, 31, 17, 11));
    openFolderButton->setGeometry(du.Rect(10, 52, 68, 15));
    extractButton->setGeometry(du.Rect(85, 49, 76, 21));
    progressBar->setGeometry(du.Rect(168, 53, 101, 13));
    logEdit->setGeometry(du.Rect(1, 79, 276, 82));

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
    if (LogLength(*logEdit) > kLogLimit) {
        logEdit->clear();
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

bool CqelvorDlg::AskYesNo(const QString& question) {
    const QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Question, Tr(messages::kCaption), question,
                        QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::No);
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
    // A folder named on the command line is made as dravik would make it.
    const QString folder = folderEdit->text();
    if (!presetFolder.isEmpty() && folder == presetFolder && !QFileInfo::exists(folder)) {
        CreateFolders(folder.toStdString());
    }
    ::OnExtract<QString>(window);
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
    progressBar->show();
    DrawProgress();
    progressTimer->start();
}

void CqelvorDlg::JobEnded(JobEnd end) {
    DrawProgress();
    progressTimer->stop();
    if (end == JobEnd::Extracted) {
        progressBar->setValue(kProgressSteps);
    }
    status.reset();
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
    progressBar->setFormat(QStringLiteral("%p%  ") + Tr(kFilesWritten).arg(files));
}

void CqelvorDlg::reject() {
    if (!status) {
        QDialog::reject();
        return;
    }
    if (closeWhenStopped || !AskYesNo(Tr(kStopQuestion))) {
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
