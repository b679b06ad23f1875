// The Dravik dialog under the offscreen platform: layout facts, its two
// languages, validation boxes, a real extraction with progress and the open
// folder button, the password box, cancelling, closing during a job, keys,
// the folder question, drops, the browse commands, and the log pane.
//
// With DRAVIK_DOCS_SHOTS=FOLDER set, the screenshot test writes the
// README's pictures of the dialog into FOLDER.

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "BackupBuilder.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "app/CqelvorDlg.h"
#include "app/QtTextCatalog.h"
#include "app/RunningJobs.h"
#include "app/Translations.h"
#include "dravik/Version.h"

namespace {

QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool JobsDone() {
    return RunningJobCount() == 0;
}

// Answers every modal widget that appears while `action` runs (and until
// `answer` says it is done), each with `answer`, which returns true once
// no more are expected.
void AnswerModals(const std::function<void()>& action,
                  const std::function<bool(QWidget&)>& answer) {
    QTimer timer;
    bool done = false;
    QPointer<QWidget> last;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != last && !done && modal->isVisible()) {
            last = modal;
            done = answer(*modal);
        }
    });
    timer.start(10);
    action();
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

// Runs `action` and answers the first modal widget of type W with `answer`.
template <typename W>
void WithModal(const std::function<void()>& action, const std::function<void(W&)>& answer) {
    AnswerModals(action, [&](QWidget& modal) {
        if (auto* typed = qobject_cast<W*>(&modal)) {
            answer(*typed);
            return true;
        }
        return false;
    });
}

struct BoxSeen {
    QString title;
    QString text;
    int buttons = 0;
    bool warning = false;
};

BoxSeen AnswerBox(QMessageBox& box, QMessageBox::StandardButton button = QMessageBox::Ok) {
    BoxSeen seen{box.windowTitle(), box.text(), static_cast<int>(box.buttons().size()),
                 box.icon() == QMessageBox::Warning};
    box.button(button)->click();
    return seen;
}

// Types a name into a file chooser and presses Enter, as a user would.
void TypeName(QFileDialog& chooser, const QString& name) {
    auto* edit = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit != nullptr);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Receives the URLs the dialog asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void Open(const QUrl& url) { opened.append(url); }
};

// The lines of the log pane.
QStringList LogLines(const CqelvorDlg& dialog) {
    return dialog.logEdit->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// The log's lines that name a file of the long backup (d/f<number>).
qsizetype LoggedFiles(const CqelvorDlg& dialog) {
    const QStringList lines = LogLines(dialog);
    return std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(u'd') && !line.contains(u' ');
    });
}

// Sends a drag of `path` onto `target` and drops it there.
bool Drop(QWidget& target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

}  // namespace

class DialogTest : public QObject {
    Q_OBJECT

    TempFolder shared;
    std::filesystem::path longBackup = shared / "long.ab";
    static constexpr int kLongFiles = 30000;

    static std::string LongFileData(int i) {
        return std::string(static_cast<std::size_t>(1500 + i % 1000),
                           static_cast<char>('a' + i % 26));
    }

private Q_SLOTS:
    void initTestCase() {
        // Tens of thousands of entries: long enough to watch and to stop.
        std::vector<TarEntry> entries;
        entries.reserve(kLongFiles);
        for (int i = 0; i < kLongFiles; ++i) {
            entries.push_back(TarEntry::File(
                "d" + std::to_string(i / 1000) + "/f" + std::to_string(i), LongFileData(i)));
        }
        WriteFile(longBackup, BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries)));
    }

    void HasItsTitleControlsAndSmallestSize() {
        CqelvorDlg dialog;
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("Dravik v%1.%2").arg(version::kMajor).arg(version::kMinor));
        // It opens at its smallest size and can grow and be maximised.
        QCOMPARE(dialog.size(), dialog.minimumSize());
        QVERIFY(dialog.maximumSize().width() > dialog.minimumSize().width());
        QVERIFY(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!dialog.windowIcon().isNull());
        for (const char* name : {"fileEdit", "folderEdit", "logEdit", "extractButton",
                                 "progressBar", "openFolderButton", "statusIcon", "statusText"}) {
            QVERIFY2(dialog.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        QCOMPARE(dialog.extractButton->text(), QStringLiteral("Extract"));
        QVERIFY(dialog.extractButton->isDefault());
        // The log can be selected and copied, not changed.
        QVERIFY(dialog.logEdit->isReadOnly());
        QVERIFY(dialog.logEdit->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(dialog.logEdit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        QCOMPARE(dialog.logEdit->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(dialog.logEdit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Tab order follows the layout.
        QCOMPARE(dialog.fileEdit->nextInFocusChain(), dialog.folderEdit);
        QCOMPARE(dialog.folderEdit->nextInFocusChain(), dialog.browseFileButton);
        QCOMPARE(dialog.browseFileButton->nextInFocusChain(), dialog.browseFolderButton);
        QCOMPARE(dialog.browseFolderButton->nextInFocusChain(), dialog.openFolderButton);
        QCOMPARE(dialog.openFolderButton->nextInFocusChain(), dialog.extractButton);
        QCOMPARE(dialog.extractButton->nextInFocusChain(), dialog.logEdit);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.fileEdit);
        QVERIFY(!dialog.progressBar->isVisible());
        QVERIFY(!dialog.openFolderButton->isVisible());
        QVERIFY(!dialog.statusIcon->isVisible());
    }

    // Resized, the fields, the bar, the status and the log grow with the
    // window, the browse buttons follow its right edge, the rest stays; it
    // never becomes smaller than it opened.
    void GrowsWithTheWindow() {
        CqelvorDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QSize smallest = dialog.size();
        const auto geometry = [&](QWidget* widget) { return widget->geometry(); };
        const QRect log = geometry(dialog.logEdit);
        const QRect file = geometry(dialog.fileEdit);
        const QRect browse = geometry(dialog.browseFolderButton);
        const QRect bar = geometry(dialog.progressBar);
        const QRect extract = geometry(dialog.extractButton);
        const QRect status = geometry(dialog.statusText);
        dialog.resize(smallest + QSize(200, 150));
        QTRY_COMPARE(dialog.size(), smallest + QSize(200, 150));
        QCOMPARE(geometry(dialog.logEdit), log.adjusted(0, 0, 200, 150));
        QCOMPARE(geometry(dialog.fileEdit), file.adjusted(0, 0, 200, 0));
        QCOMPARE(geometry(dialog.browseFolderButton), browse.translated(200, 0));
        QCOMPARE(geometry(dialog.progressBar), bar.adjusted(0, 0, 200, 0));
        QCOMPARE(geometry(dialog.statusText), status.adjusted(0, 0, 200, 0));
        QCOMPARE(geometry(dialog.extractButton), extract);
        QCOMPARE(dialog.minimumSize(), smallest);
    }

    // English without a translation; zh_CN with the dialog's words as they
    // always were, Qt's standard buttons and the engine's words in Chinese.
    void SpeaksTheUsersLanguage() {
        const struct {
            const char* language;
            bool installs;
            QString extract, label, caption, yes, engineWord, chooseBackup, openFailed, done;
        } cases[] = {
            {"", false, "Extract", "Backup", "Notice", "&Yes", "cannot write %1: %2",
             "Choose the backup file", "Cannot open the backup file: it is damaged or encrypted",
             "Done: 2 files extracted"},
            // A language the dialog has no words for stays wholly English,
            // Qt's buttons included.
            {"fr_FR", false, "Extract", "Backup", "Notice", "&Yes", "cannot write %1: %2",
             "Choose the backup file", "Cannot open the backup file: it is damaged or encrypted",
             "Done: 2 files extracted"},
            {"zh_CN", true, "解压", "文件路径", "提示", "是(&Y)", "无法写入 %1：%2", "请选择AB文件",
             "打开AB文件失败，文件错误或已加密", "解压完成，共解压文件 2 个"},
        };
        for (const auto& c : cases) {
            Translations translations;
            QCOMPARE(translations.Install(QString::fromLatin1(c.language),
                                          {QStringLiteral(DRAVIK_TRANSLATIONS_DIR)}),
                     c.installs);
            CqelvorDlg dialog;
            dialog.show();
            QCOMPARE(dialog.extractButton->text(), c.extract);
            QVERIFY(dialog.findChild<QLabel*>() != nullptr);
            QStringList labels;
            for (const QLabel* label : dialog.findChildren<QLabel*>()) {
                labels.append(label->text());
            }
            QVERIFY2(labels.contains(c.label), qPrintable(labels.join(u',')));
            QCOMPARE(Tr("Choose the backup file"), c.chooseBackup);
            QCOMPARE(Tr("Cannot open the backup file: it is damaged or encrypted"), c.openFailed);
            QCOMPARE(Tr("Done: %n file extracted", "Done: %n files extracted", 2), c.done);
            QCOMPARE(
                QString::fromStdString(QtTextCatalog().Translate("outcome", "cannot write %1: %2")),
                c.engineWord);
            QCOMPARE(QtTextCatalog().SpeaksEnglish(), !c.installs);

            // The folder question: its caption and Qt's own Yes button.
            TempFolder dir;
            WriteFile(dir / "b.ab", "x");
            dialog.fileEdit->setText(Path(dir / "b.ab"));
            dialog.folderEdit->setText(Path(dir / "new"));
            BoxSeen seen;
            QString yes;
            WithModal<QMessageBox>([&] { dialog.extractButton->click(); },
                                   [&](QMessageBox& box) {
                                       yes = box.button(QMessageBox::Yes)->text();
                                       seen = AnswerBox(box, QMessageBox::No);
                                   });
            QCOMPARE(seen.title, c.caption);
            QCOMPARE(yes, c.yes);
        }
        // The old Chinese texts, exactly.
        Translations chinese;
        QVERIFY(
            chinese.Install(QStringLiteral("zh_CN"), {QStringLiteral(DRAVIK_TRANSLATIONS_DIR)}));
        const std::pair<const char*, const char*> old[] = {
            {"Extract to", "解压路径"},
            {"Choose the output folder", "请选择保存目录"},
            {"The backup file does not exist", "AB文件不存在"},
            {"The output folder does not exist", "保存目录不存在"},
            {"Backup opened", "打开备份文件成功"},
            {"Extracting files...", "开始解压文件..."},
            {"The password is wrong.", "备份密码错误！"},
            {"The password is empty", "密码空"},
            {"The encryption type is not supported", "不支持的加密类型"},
            {"The key in the backup's header cannot be decrypted", "解密head失败"},
            {"The backup is encrypted!", "文件已加密！"},
            {"Password accepted.", "ab密码校验通过."},
        };
        for (const auto& [english, zh] : old) {
            QCOMPARE(Tr(english), QString::fromUtf8(zh));
        }
    }

    void ValidationBoxesNameThePath() {
        TempFolder dir;
        WriteFile(dir / "backup.ab", "x");
        const QString backup = Path(dir / "backup.ab");
        const struct {
            QString file;
            QString folder;
            QString text;
        } cases[] = {
            {"", "", QStringLiteral("Choose the backup file")},
            {backup, "", QStringLiteral("Choose the output folder")},
            {Path(dir / "missing.ab"), Path(dir.Path()),
             QStringLiteral("The backup file does not exist\n") + Path(dir / "missing.ab")},
            {Path(dir.Path()), Path(dir.Path()),
             QStringLiteral("This is a folder, not a backup file\n") + Path(dir.Path())},
            {backup, backup, QStringLiteral("The output folder is a file\n") + backup},
        };
        CqelvorDlg dialog;
        dialog.show();
        for (const auto& c : cases) {
            dialog.logEdit->setPlainText(QStringLiteral("an earlier log"));
            dialog.fileEdit->setText(c.file);
            dialog.folderEdit->setText(c.folder);
            BoxSeen seen;
            WithModal<QMessageBox>([&] { dialog.extractButton->click(); },
                                   [&](QMessageBox& box) { seen = AnswerBox(box); });
            QCOMPARE(seen.text, c.text);
            QCOMPARE(seen.title, QStringLiteral("Notice"));
            QCOMPARE(seen.buttons, 1);
            QVERIFY(seen.warning);
            QCOMPARE(dialog.logEdit->toPlainText(), QString());
            QVERIFY(dialog.extractButton->isEnabled());
            QVERIFY(!dialog.JobRunning());
        }
    }

    // A whole run: the log, the files, the progress at its end and the
    // button that opens the output folder.
    void ExtractsABackupAndOffersItsFolder() {
        TempFolder dir;
        std::filesystem::create_directories(dir / "out");
        WriteFile(dir / "backup.ab",
                  BuildBackup(BackupLayout(),
                              BuildTar(TarFormat::Pax, {TarEntry::File("apps/a/_manifest", "m"),
                                                        TarEntry::File("apps/a/f/照片.jpg", "j"),
                                                        TarEntry::File("shared/0/doc.txt", "d")})));
        CqelvorDlg dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
        dialog.fileEdit->setText(Path(dir / "backup.ab"));
        dialog.folderEdit->setText(Path(dir / "out") + u'/');
        dialog.extractButton->click();
        QVERIFY(dialog.JobRunning() || finished.count() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QTRY_VERIFY(JobsDone());
        // Each file once it is written (in the order their outcomes come).
        QStringList lines = LogLines(dialog);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.mid(0, 2), (QStringList{QStringLiteral("Backup opened"),
                                               QStringLiteral("Extracting files...")}));
        QCOMPARE(lines.last(), QStringLiteral("Done: 3 files extracted"));
        QStringList files = lines.mid(2, 3);
        files.sort();
        QCOMPARE(files, (QStringList{QStringLiteral("apps/a/_manifest"),
                                     QStringLiteral("apps/a/f/照片.jpg"),
                                     QStringLiteral("shared/0/doc.txt")}));
        QCOMPARE(QString::fromStdString(ReadFile(dir / "out/apps/a/f/照片.jpg")),
                 QStringLiteral("j"));
        QCOMPARE(dialog.extractButton->text(), QStringLiteral("Extract"));
        QVERIFY(dialog.fileEdit->isEnabled() && dialog.browseFolderButton->isEnabled());
        QVERIFY(dialog.progressBar->isVisible());
        QCOMPARE(dialog.progressBar->value(), dialog.progressBar->maximum());
        QCOMPARE(dialog.progressBar->text(), QStringLiteral("100%  3 files"));
        // A clean run: the count beside the bar, no warning.
        QCOMPARE(dialog.progressBar->property("state").toString(), QStringLiteral("normal"));
        QCOMPARE(dialog.statusText->text(), QStringLiteral("Done: 3 files extracted"));
        QVERIFY(!dialog.statusIcon->isVisible());

        QVERIFY(dialog.openFolderButton->isVisible());
        UrlCatcher catcher;
        dialog.openFolderButton->click();
        QCOMPARE(catcher.opened, (QList<QUrl>{QUrl::fromLocalFile(Path(dir / "out") + u'/')}));
    }

    void AFailedEntryIsShownInTheLog() {
        TempFolder dir;
        WriteFile(
            dir / "backup.ab",
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("a", "file"),
                                                                  TarEntry::File("a/b", "blocked"),
                                                                  TarEntry::File("c", "c")})));
        CqelvorDlg dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
        dialog.fileEdit->setText(Path(dir / "backup.ab"));
        dialog.folderEdit->setText(Path(dir.Path()) + QStringLiteral("/out"));
        WithModal<QMessageBox>([&] { dialog.extractButton->click(); },
                               [](QMessageBox& box) { AnswerBox(box, QMessageBox::Yes); });
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        const QStringList lines = LogLines(dialog);
        // The file "a" stands where the folder "a" is needed: said once for
        // the folder, with the count of entries it kept out.
        QVERIFY2(lines.contains(QStringLiteral(
                     "cannot create the folder a: a file stands in its place (entries not "
                     "written: 1)")),
                 qPrintable(lines.join(u'|')));
        QCOMPARE(lines.last(),
                 QStringLiteral("1 entry could not be written (2 written, 1 failed)"));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Done: 2 files extracted"));
        QVERIFY(!lines.contains(QStringLiteral("a/b")));
        // The end looks different from a clean one: the counts beside a bar
        // that does not say success, with a warning icon.
        QCOMPARE(dialog.statusText->text(),
                 QStringLiteral("2 files written, 1 could not be written"));
        QVERIFY(dialog.statusIcon->isVisible());
        QVERIFY(!dialog.statusIcon->pixmap().isNull());
        QCOMPARE(dialog.progressBar->property("state").toString(), QStringLiteral("error"));
    }

    // A backup cut inside a file: the bar stops short in its error state,
    // and the status says the backup ended early.
    void ACutBackupEndsInAWarning() {
        TempFolder dir;
        const std::string whole = BuildBackup(
            BackupLayout(),
            BuildTar(TarFormat::Pax,
                     {TarEntry::File("a", "1"), TarEntry::File("big", RandomBytes(300000, 5))}));
        WriteFile(dir / "cut.ab", whole.substr(0, whole.size() - 100000));
        CqelvorDlg dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
        dialog.fileEdit->setText(Path(dir / "cut.ab"));
        dialog.folderEdit->setText(Path(dir.Path()));
        dialog.extractButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(dialog.statusText->text(),
                 QStringLiteral("1 file written, 1 could not be written, the backup ended early"));
        QVERIFY(dialog.statusIcon->isVisible());
        QCOMPARE(dialog.progressBar->property("state").toString(), QStringLiteral("error"));
        const QStringList lines = LogLines(dialog);
        QVERIFY2(lines.last().contains(QStringLiteral("is cut short")), qPrintable(lines.last()));
    }

    // The password box: hidden echo; up to three tries; each later box says
    // the last password was wrong; Cancel ends with a log line; the password
    // never reaches the log and the box's field is emptied.
    void EncryptedBackupsAskForThePassword() {
        TempFolder dir;
        BackupLayout layout;
        layout.encryption = Encryption{};
        layout.encryption->password = "secret";
        layout.encryption->rounds = 100;
        WriteFile(dir / "backup.ab",
                  BuildBackup(layout, BuildTar(TarFormat::Pax, {TarEntry::File("a", "1")})));
        const QString backup = Path(dir / "backup.ab");
        const struct {
            const char* name;
            QStringList answers;  // "<cancel>" presses Cancel
            QString lastLine;     // the log's last line, or the box's text
            bool box;
        } cases[] = {
            {"right", {"secret"}, "Done: 1 file extracted", false},
            {"wrong, then right", {"Secret", "secret"}, "Done: 1 file extracted", false},
            {"three wrong", {"w1", "w2", "w3"}, "The password is wrong.\n" + backup, true},
            {"cancel", {"<cancel>"}, "No password was given: nothing was extracted.", false},
            // Enter on an empty field asks again, saying so, and uses up no try.
            {"empty, then right", {"", "secret"}, "Done: 1 file extracted", false},
        };
        for (const auto& c : cases) {
            std::filesystem::remove_all(dir / "out");
            CqelvorDlg dialog;
            dialog.show();
            QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
            dialog.fileEdit->setText(backup);
            dialog.folderEdit->setText(Path(dir.Path()));
            QStringList prompts;
            QString boxText;
            int next = 0;
            bool hidden = true;
            bool emptied = false;
            AnswerModals([&] { dialog.extractButton->click(); },
                         [&](QWidget& modal) {
                             if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
                                 boxText = box->text();
                                 box->button(QMessageBox::Ok)->click();
                                 return true;
                             }
                             auto* input = qobject_cast<QInputDialog*>(&modal);
                             if (input == nullptr) {
                                 return false;
                             }
                             prompts.append(input->labelText());
                             hidden = hidden && input->textEchoMode() == QLineEdit::Password;
                             const QString answer = c.answers.value(next++);
                             if (answer == QStringLiteral("<cancel>")) {
                                 input->reject();
                                 return true;
                             }
                             auto* field = input->findChild<QLineEdit*>();
                             // The field's last text, once the box has closed, must be empty.
                             emptied = false;
                             QObject::connect(
                                 field, &QLineEdit::textChanged, field,
                                 [&emptied](const QString& text) { emptied = text.isEmpty(); });
                             QTest::keyClicks(field, answer);
                             QTest::keyClick(field, Qt::Key_Return);
                             return next == c.answers.size() && !c.box;
                         });
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
            QVERIFY2(hidden, c.name);
            QVERIFY2(emptied || c.answers.first() == QStringLiteral("<cancel>") ||
                         c.answers.first().isEmpty(),
                     c.name);
            QCOMPARE(prompts.size(), std::min<qsizetype>(c.answers.size(), 3));
            QCOMPARE(prompts.first(), QStringLiteral("The backup is encrypted!\n") + backup +
                                          QStringLiteral("\n\nPassword:"));
            for (qsizetype i = 1; i < prompts.size(); ++i) {
                const QString headline = c.answers[i - 1].isEmpty()
                                             ? QStringLiteral(
                                                   "The password is empty: type the backup's "
                                                   "password, or press Cancel.\n")
                                             : QStringLiteral("The password is wrong.\n");
                QCOMPARE(prompts[i], headline + backup + QStringLiteral("\n\nPassword:"));
            }
            const QString log = dialog.logEdit->toPlainText();
            if (c.box) {
                QCOMPARE(boxText, c.lastLine);
                // The log says it too, once the box has gone.
                QCOMPARE(LogLines(dialog).last(),
                         QStringLiteral("The password was wrong 3 times: nothing was extracted."));
            } else {
                QCOMPARE(LogLines(dialog).last(), c.lastLine);
            }
            for (const QString& answer : c.answers) {
                QVERIFY2(!log.contains(answer) || answer.isEmpty() ||
                             answer == QStringLiteral("<cancel>"),
                         c.name);
            }
            QCOMPARE(log.contains(QStringLiteral("Password accepted.")),
                     c.lastLine.startsWith(QStringLiteral("Done")));
        }
    }

    // A header of 2^31-1 rounds: once the key has taken a second, the
    // status says that it is being derived and how far it has come; Cancel
    // then ends the job within half a second, as a stop with nothing
    // written.
    void CancelDuringALongKeyDerivation() {
        TempFolder dir;
        BackupLayout layout;
        layout.encryption = Encryption{};
        layout.encryption->roundsLine = "2147483647";
        WriteFile(dir / "backup.ab",
                  BuildBackup(layout, BuildTar(TarFormat::Pax, {TarEntry::File("a", "1")})));
        CqelvorDlg dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
        dialog.fileEdit->setText(Path(dir / "backup.ab"));
        dialog.folderEdit->setText(Path(dir.Path()));
        WithModal<QInputDialog>([&] { dialog.extractButton->click(); },
                                [](QInputDialog& box) {
                                    QTest::keyClicks(box.findChild<QLineEdit*>(), "secret");
                                    QTest::keyClick(box.findChild<QLineEdit*>(), Qt::Key_Return);
                                });
        QTRY_VERIFY_WITH_TIMEOUT(dialog.statusText->text().startsWith(
                                     QStringLiteral("Deriving the key from the password... ")),
                                 10000);
        QVERIFY2(dialog.statusText->text().endsWith(QStringLiteral("%")),
                 qPrintable(dialog.statusText->text()));
        QVERIFY(finished.isEmpty());
        QElapsedTimer cancelled;
        cancelled.start();
        dialog.extractButton->click();
        QVERIFY(finished.wait(5000));
        QVERIFY2(cancelled.elapsed() < 500, qPrintable(QString::number(cancelled.elapsed())));
        QTRY_VERIFY(JobsDone());
        QCOMPARE(dialog.statusText->text(),
                 QStringLiteral("Stopped: 0 files extracted before the stop"));
        QCOMPARE(dialog.progressBar->property("state").toString(), QStringLiteral("paused"));
        QVERIFY(!dialog.openFolderButton->isVisible());
        QCOMPARE(LogLines(dialog).last(),
                 QStringLiteral("stopped before the end of ") + Path(dir / "backup.ab"));
    }

    // During a long extraction the bar and its file count move, the fields
    // are disabled and the extract button is Cancel; Cancel stops the run,
    // the log says so, and every file the log shows as written is whole.
    void ProgressAndCancelDuringALongExtraction() {
        TempFolder dir;
        CqelvorDlg dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
        dialog.fileEdit->setText(Path(longBackup));
        dialog.folderEdit->setText(Path(dir.Path()));
        dialog.extractButton->click();
        QVERIFY(dialog.JobRunning());
        QCOMPARE(dialog.extractButton->text(), QStringLiteral("Cancel"));
        for (QWidget* control :
             std::initializer_list<QWidget*>{dialog.fileEdit, dialog.folderEdit,
                                             dialog.browseFileButton, dialog.browseFolderButton}) {
            QVERIFY(!control->isEnabled());
        }
        QVERIFY(dialog.progressBar->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(dialog.progressBar->value() > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.progressBar->text().endsWith(QStringLiteral(" 0 files")),
                                 20000);
        QVERIFY(finished.isEmpty());
        const int before = dialog.progressBar->value();
        dialog.extractButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QTRY_VERIFY(JobsDone());
        QVERIFY(dialog.progressBar->value() >= before);
        QVERIFY(dialog.progressBar->value() < dialog.progressBar->maximum());
        QCOMPARE(dialog.extractButton->text(), QStringLiteral("Extract"));
        QVERIFY(dialog.fileEdit->isEnabled());
        QVERIFY(!dialog.openFolderButton->isVisible());
        const QStringList lines = LogLines(dialog);
        QVERIFY2(lines.last().contains(QStringLiteral("stopped before the end")),
                 qPrintable(lines.last()));
        QVERIFY2(lines.at(lines.size() - 2).startsWith(QStringLiteral("Stopped: ")),
                 qPrintable(lines.at(lines.size() - 2)));
        CheckLoggedFilesAreWhole(lines, dir.Path());
    }

    // Beside the bar during a run: nothing in the first second, then the
    // rate, and after a few seconds the time left (RateMeter's rule, which
    // dravik's bar follows too); after the run, the job's summary. Driven
    // through the window's side of a job, with the bytes read growing by
    // 1 MiB every 50 ms of a 1000 MiB backup.
    void TheStatusShowsTheRateAndThenTheSummary() {
        CqelvorDlg dialog;
        dialog.show();
        auto status = std::make_shared<JobStatus>();
        status->backupSize.store(std::int64_t{1000} << 20);
        dialog.JobStarted(status);
        QCOMPARE(dialog.statusText->text(), QString());
        QTimer reading;
        QObject::connect(&reading, &QTimer::timeout,
                         [&] { status->backupBytes.fetch_add(std::int64_t{1} << 20); });
        reading.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.statusText->text().endsWith(QStringLiteral(" MiB/s")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.statusText->text().contains(QStringLiteral(" MiB/s, ")) &&
                                     dialog.statusText->text().endsWith(QStringLiteral(" left")),
                                 10000);
        reading.stop();
        JobSummary summary;
        summary.end = JobEnd::Stopped;
        summary.problems = true;
        summary.status = "Stopped: 3 files extracted before the stop";
        dialog.JobEnded(summary);
        QCOMPARE(dialog.statusText->text(),
                 QStringLiteral("Stopped: 3 files extracted before the stop"));
        QVERIFY(dialog.statusIcon->isVisible());
        QCOMPARE(dialog.progressBar->property("state").toString(), QStringLiteral("paused"));
    }

    // Closing the window (or Escape) during a job asks whether to stop: No
    // keeps it running; Yes stops it and closes the window once it has.
    void ClosingDuringAJobAsksFirst() {
        TempFolder dir;
        CqelvorDlg dialog;
        dialog.show();
        QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
        dialog.fileEdit->setText(Path(longBackup));
        dialog.folderEdit->setText(Path(dir.Path()));
        dialog.extractButton->click();
        // Two files begun: the first is whole whenever the stop comes, so
        // there is always a file to check below, however slow the machine.
        QTRY_VERIFY_WITH_TIMEOUT(LoggedFiles(dialog) >= 2, 20000);

        QString question;
        WithModal<QMessageBox>(
            [&] { dialog.close(); },
            [&](QMessageBox& box) { question = AnswerBox(box, QMessageBox::No).text; });
        QCOMPARE(question,
                 QStringLiteral("An extraction is running. Stop it and close the window?"));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.JobRunning() || finished.count() == 1);

        WithModal<QMessageBox>([&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
                               [&](QMessageBox& box) { AnswerBox(box, QMessageBox::Yes); });
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        QCOMPARE(finished.count(), 1);
        QTRY_VERIFY(JobsDone());
        const QStringList lines = LogLines(dialog);
        QVERIFY2(lines.last().contains(QStringLiteral("stopped before the end")),
                 qPrintable(lines.last()));
        CheckLoggedFilesAreWhole(lines, dir.Path());
    }

    // Enter in either field presses the extract button; Escape with no job
    // closes the window.
    void EnterStartsTheJobAndEscapeCloses() {
        TempFolder dir;
        WriteFile(
            dir / "backup.ab",
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("x", "x")})));
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            for (const bool inFolderField : {false, true}) {
                CqelvorDlg dialog;
                dialog.show();
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
                dialog.fileEdit->setText(Path(dir / "backup.ab"));
                dialog.folderEdit->setText(Path(dir.Path()));
                QLineEdit* field = inFolderField ? dialog.folderEdit : dialog.fileEdit;
                field->setFocus();
                QTest::keyClick(field, key);
                QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
                QVERIFY(dialog.isVisible());
                QCOMPARE(LogLines(dialog).last(), QStringLiteral("Done: 1 file extracted"));
                QTest::keyClick(dialog.fileEdit, Qt::Key_Escape);
                QVERIFY(!dialog.isVisible());
            }
        }
    }

    // A missing output folder: Yes (the default: Enter) creates it with its
    // parents and the run goes on; No leaves everything as it was.
    void AMissingFolderIsCreatedOnYes() {
        TempFolder dir;
        WriteFile(
            dir / "backup.ab",
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("x", "x")})));
        const auto deep = dir / "a" / "b";
        for (const bool yes : {false, true}) {
            CqelvorDlg dialog;
            dialog.show();
            QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
            dialog.fileEdit->setText(Path(dir / "backup.ab"));
            dialog.folderEdit->setText(Path(deep));
            QString question;
            bool yesByDefault = false;
            WithModal<QMessageBox>([&] { dialog.extractButton->click(); },
                                   [&](QMessageBox& box) {
                                       yesByDefault =
                                           box.defaultButton() == box.button(QMessageBox::Yes);
                                       if (yes) {
                                           question = box.text();
                                           QTest::keyClick(&box, Qt::Key_Return);
                                       } else {
                                           question = AnswerBox(box, QMessageBox::No).text;
                                       }
                                   });
            QVERIFY(yesByDefault);
            QCOMPARE(question, QStringLiteral("The output folder does not exist\n") + Path(deep) +
                                   QStringLiteral("\n\nCreate it?"));
            if (yes) {
                QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
                QCOMPARE(ReadFile(deep / "x"), "x");
            } else {
                QVERIFY(!dialog.JobRunning());
                QVERIFY(!std::filesystem::exists(dir / "a"));
            }
        }
    }

    // Files and folders dropped on the window fill their fields.
    void DropsFillTheFields() {
        TempFolder dir;
        WriteFile(dir / "phone.ab", "x");
        std::filesystem::create_directories(dir / "saved");
        CqelvorDlg dialog;
        dialog.show();
        QVERIFY(Drop(dialog, Path(dir / "phone.ab")));
        QCOMPARE(dialog.fileEdit->text(), Path(dir / "phone.ab"));
        QCOMPARE(dialog.folderEdit->text(), QString());
        QVERIFY(Drop(dialog, Path(dir / "saved")));
        QCOMPARE(dialog.folderEdit->text(), Path(dir / "saved"));
        QCOMPARE(dialog.fileEdit->text(), Path(dir / "phone.ab"));
    }

    // `qelvor FILE FOLDER`: the fields filled, and the folder named there
    // made without a question when the extraction starts.
    void PresetFieldsExtractWithoutQuestions() {
        TempFolder dir;
        WriteFile(
            dir / "backup.ab",
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("x", "x")})));
        CqelvorDlg dialog;
        dialog.Preset(Path(dir / "backup.ab"), Path(dir / "new" / "out"));
        dialog.show();
        QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
        QCOMPARE(dialog.fileEdit->text(), Path(dir / "backup.ab"));
        QTest::keyClick(dialog.fileEdit, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(ReadFile(dir / "new" / "out" / "x"), "x");
    }

    // The pane itself drops nothing: keeping it short is LogTrimmer's work,
    // which shows the lines of entries not written again.
    void LogPaneKeepsWhatItIsGiven() {
        CqelvorDlg dialog;
        dialog.logEdit->setPlainText(QString(30000, u'x'));
        dialog.AppendLog(QStringLiteral("one\r\ntwo\r\n"));
        QCOMPARE(dialog.logEdit->toPlainText(),
                 QString(30000, u'x') + QStringLiteral("one\ntwo\n"));
        QVERIFY(dialog.logEdit->textCursor().atEnd());
    }

    void AppendLogKeepsTheLastLineInView() {
        CqelvorDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int i = 0; i < 200; ++i) {
            dialog.AppendLog(QStringLiteral("line %1\r\n").arg(i));
        }
        QScrollBar* bar = dialog.logEdit->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(dialog.logEdit->textCursor().atEnd());
    }

    // The choosers open where the typed path points, offer Android backups
    // first, and leave the field alone when cancelled.
    void BrowseCommandsFillTheFieldsOrLeaveThem() {
        TempFolder dir;
        WriteFile(dir / "phone.ab", "x");
        std::filesystem::create_directories(dir / "sub");
        CqelvorDlg dialog;
        dialog.show();

        dialog.fileEdit->setText(Path(dir / "sub" / "typed.ab"));
        QString opensAt;
        WithModal<QFileDialog>([&] { dialog.browseFileButton->click(); },
                               [&](QFileDialog& chooser) {
                                   opensAt = chooser.directory().absolutePath();
                                   chooser.reject();
                               });
        QCOMPARE(opensAt, Path(dir / "sub"));
        QCOMPARE(dialog.fileEdit->text(), Path(dir / "sub" / "typed.ab"));

        // The answers only record what they see: a failed check inside a
        // modal loop would leave the chooser open.
        QStringList filters;
        WithModal<QFileDialog>([&] { dialog.browseFileButton->click(); },
                               [&](QFileDialog& chooser) {
                                   filters = chooser.nameFilters();
                                   TypeName(chooser, Path(dir / "phone.ab"));
                               });
        QCOMPARE(filters, (QStringList{QStringLiteral("Android backups (*.ab *.bak)"),
                                       QStringLiteral("All files (*)")}));
        QCOMPARE(dialog.fileEdit->text(), Path(dir / "phone.ab"));

        dialog.folderEdit->setText(Path(dir / "sub"));
        QString title;
        WithModal<QFileDialog>([&] { dialog.browseFolderButton->click(); },
                               [&](QFileDialog& chooser) {
                                   title = chooser.windowTitle();
                                   opensAt = chooser.directory().absolutePath();
                                   TypeName(chooser, Path(dir.Path()));
                               });
        QCOMPARE(title, QStringLiteral("Choose a folder"));
        QCOMPARE(opensAt, Path(dir / "sub"));
        QCOMPARE(dialog.folderEdit->text(), Path(dir.Path()) + u'/');

        WithModal<QFileDialog>([&] { dialog.browseFolderButton->click(); },
                               [](QFileDialog& chooser) { chooser.reject(); });
        QCOMPARE(dialog.folderEdit->text(), Path(dir.Path()) + u'/');
    }

    // The README's pictures: a finished run with its progress, and a run
    // with an entry that could not be written on a cut backup, in English
    // and in Chinese.
    // Written only when DRAVIK_DOCS_SHOTS names a folder.
    void Screenshots() {
        const QString folder = qEnvironmentVariable("DRAVIK_DOCS_SHOTS");
        if (folder.isEmpty()) {
            QSKIP("DRAVIK_DOCS_SHOTS is not set");
        }
        TempFolder dir;
        std::vector<TarEntry> entries = {
            TarEntry::File("apps/com.example.notes/_manifest", "m"),
            TarEntry::File("apps/com.example.notes/db/notes.db", RandomBytes(40000, 1)),
            TarEntry::File("apps/com.example.notes/sp/settings.xml", "<map/>"),
            TarEntry::File("shared/0/DCIM/Camera/IMG_0001.jpg", RandomBytes(90000, 2)),
            TarEntry::File("shared/0/DCIM/Camera/IMG_0002.jpg", RandomBytes(80000, 3)),
            TarEntry::File("shared/0/Documents/照片说明.txt", "text"),
        };
        WriteFile(dir / "phone.ab", BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries)));
        // The failed run: an entry that cannot be written (a file under a
        // file) and a backup cut inside its last photo.
        entries.insert(entries.begin() + 3,
                       TarEntry::File("apps/com.example.notes/sp/settings.xml/x", "blocked"));
        const std::string damaged = BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries));
        WriteFile(dir / "damaged.ab", damaged.substr(0, damaged.size() - 60000));
        for (const char* language : {"en_US", "zh_CN"}) {
            Translations translations;
            translations.Install(QString::fromLatin1(language).startsWith(u"en")
                                     ? QString()
                                     : QString::fromLatin1(language),
                                 {QStringLiteral(DRAVIK_TRANSLATIONS_DIR)});
            for (const char* run : {"phone", "damaged"}) {
                const QString out = Path(dir / (std::string(run) + "-" + language));
                std::filesystem::create_directories(out.toStdString());
                CqelvorDlg dialog;
                dialog.show();
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                QSignalSpy finished(&dialog, &CqelvorDlg::JobFinished);
                dialog.fileEdit->setText(Path(dir / (std::string(run) + ".ab")));
                dialog.folderEdit->setText(out);
                dialog.extractButton->click();
                QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
                // The fields keep the paths the run had, which its log names too.
                QTest::qWait(100);
                const QString name = std::string_view(run) == "phone"
                                         ? QStringLiteral("dialog-%1.png")
                                         : QStringLiteral("dialog-failed-%1.png");
                QVERIFY(
                    dialog.grab().save(folder + u'/' + name.arg(QString::fromLatin1(language))));
            }
        }
    }

private:
    // Every file the log names and does not report as cut short holds its
    // whole data.
    void CheckLoggedFilesAreWhole(const QStringList& lines, const std::filesystem::path& out) {
        int checked = 0;
        for (const QString& line : lines) {
            if (!line.startsWith(u'd') || line.contains(u' ')) {
                continue;
            }
            const bool cut = lines.contains(
                QStringLiteral("cut short %1: the extraction was stopped (the part written is "
                               "removed)")
                    .arg(line));
            if (cut) {
                QVERIFY(!std::filesystem::exists(out / line.toStdString()));
                continue;
            }
            const int index = line.mid(line.indexOf(u'f') + 1).toInt();
            QCOMPARE(ReadFile(out / line.toStdString()), LongFileData(index));
            ++checked;
        }
        QVERIFY(checked > 0);
    }
};

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
