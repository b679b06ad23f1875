#include "app/CqelvorDlg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

#include "app/Browse.h"
#include "app/DialogUnits.h"
#include "app/DialogWindow.h"
#include "app/ExtractJob.h"
#include "app/QtWideText.h"
#include "app/res/AppIcon.h"
#include "dravik/Version.h"

namespace {

constexpr int kLogLimit = 20000;
constexpr int kLogRepaintMs = 40;

// Length of the pane's text as a Windows edit control counts it: every line
// break is "\r\n", two code units.
// The text's length with each line break counted as the two units of
// "\r\n", from the document's own counts (no copy of the text): every block
// but the last ends in a break, which characterCount counts once, and the
// document's final block end is counted too.
qsizetype LogLength(const QPlainTextEdit& log) {
    const QTextDocument& document = *log.document();
    const qsizetype breaks = document.blockCount() - 1;
    return (document.characterCount() - 1) + breaks;
}

}  // namespace

CqelvorDlg::CqelvorDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      fileEdit(new QLineEdit(this)),
      folderEdit(new QLineEdit(this)),
      logEdit(new QPlainTextEdit(this)),
      extractButton(new QPushButton(QStringLiteral("解压"), this)),
      browseFileButton(new QPushButton(QStringLiteral("..."), this)),
      browseFolderButton(new QPushButton(QStringLiteral("..."), this)),
      window(std::make_shared<DialogWindow>(*this)),
      logRepaint(new QTimer(this)) {
    setWindowTitle(QString::fromUtf8(version::kWindowTitle));
    setWindowIcon(DravikIcon());
    fileEdit->setObjectName(QStringLiteral("fileEdit"));
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    logEdit->setObjectName(QStringLiteral("logEdit"));
    extractButton->setObjectName(QStringLiteral("extractButton"));
    browseFileButton->setObjectName(QStringLiteral("browseFileButton"));
    browseFolderButton->setObjectName(QStringLiteral("browseFolderButton"));

    // No default button: Enter is the dialog's (see keyPressEvent).
    for (QPushButton* button : {extractButton, browseFileButton, browseFolderButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The pane is editable, wraps nothing and scrolls both ways.
    logEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    logEdit->setUndoRedoEnabled(false);
    logEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logEdit->installEventFilter(this);
    // Dropping a file anywhere on the window changes nothing.
    setAcceptDrops(false);
    for (QWidget* edit : std::initializer_list<QWidget*>{fileEdit, folderEdit, logEdit}) {
        edit->setAcceptDrops(false);
    }
    logEdit->viewport()->setAcceptDrops(false);

    LayOut();

    logRepaint->setSingleShot(true);
    logRepaint->setInterval(kLogRepaintMs);
    connect(logRepaint, &QTimer::timeout, this, [this] { logEdit->setUpdatesEnabled(true); });

    connect(extractButton, &QPushButton::clicked, this, &CqelvorDlg::OnExtract);
    connect(browseFileButton, &QPushButton::clicked, this, &CqelvorDlg::OnBrowseFile);
    connect(browseFolderButton, &QPushButton::clicked, this, &CqelvorDlg::OnBrowseFolder);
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
    auto* fileLabel = new QLabel(QStringLiteral("文件路径"), this);
    fileLabel->setGeometry(du.Rect(10, 12, 28, 8));
    auto* folderLabel = new QLabel(QStringLiteral("解压路径"), this);
    folderLabel->setGeometry(du.Rect(10, 32, 28, 8));
    for (QLabel* label : {fileLabel, folderLabel}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    fileEdit->setGeometry(du.Rect(49, 11, 196, 12));
    folderEdit->setGeometry(du.Rect(49, 31, 196, 12));
    browseFileButton->setGeometry(du.Rect(252, 11, 17, 11));
    browseFolderButton->setGeometry(du.Rect(252, 31, 17, 11));
    extractButton->setGeometry(du.Rect(85, 49, 76, 21));
    logEdit->setGeometry(du.Rect(1, 79, 276, 82));

    // Tab order as the controls were laid out.
    setTabOrder(fileEdit, folderEdit);
    setTabOrder(folderEdit, browseFileButton);
    setTabOrder(browseFileButton, browseFolderButton);
    setTabOrder(browseFolderButton, extractButton);
    setTabOrder(extractButton, logEdit);

    // Centred on the screen it opens on.
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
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
        new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    box->exec();
    delete box.data();
}

void CqelvorDlg::OnExtract() {
    ::OnExtract<QString>(window);
}

void CqelvorDlg::OnBrowseFile() {
    fileEdit->setText(SelectBackupFile(this));
}

void CqelvorDlg::OnBrowseFolder() {
    folderEdit->setText(SelectFolder(this));
}

void CqelvorDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused push button takes Enter; anywhere else it closes the window.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CqelvorDlg::eventFilter(QObject* watched, QEvent* event) {
    // The log pane takes typing, but Enter closes the window as in the fields.
    if (watched == logEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
