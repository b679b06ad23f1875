// The Dravik dialog under the offscreen platform: layout facts, validation
// boxes, a real extraction, the log pane's limit, keys that close it, the
// browse commands, and closing it while a job runs.

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "BackupBuilder.h"
#include "TarBuilder.h"
#include "TestFiles.h"
#include "app/CqelvorDlg.h"
#include "app/RunningJobs.h"
#include "dravik/Version.h"

namespace {

struct BoxSeen {
    QString title;
    QString text;
    int buttons = 0;
    bool warning = false;
};

// Runs `action` and, while it runs, answers the first modal widget of type W
// that appears with `answer`.
template <typename W>
void WithModal(const std::function<void()>& action, const std::function<void(W&)>& answer) {
    QTimer timer;
    bool answered = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<W*>(QApplication::activeModalWidget()); modal && !answered) {
            answered = true;
            answer(*modal);
        }
    });
    timer.start(10);
    action();
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
}

BoxSeen AnswerBox(QMessageBox& box) {
    BoxSeen seen{box.windowTitle(), box.text(), static_cast<int>(box.buttons().size()),
                 box.icon() == QMessageBox::Warning};
    box.button(QMessageBox::Ok)->click();
    return seen;
}

// Records the extract button's enabled state at every change.
class EnabledLog : public QObject {
public:
    explicit EnabledLog(QWidget* watched) { watched->installEventFilter(this); }
    QList<bool> states;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            states.append(static_cast<QWidget*>(watched)->isEnabled());
        }
        return false;
    }
};

// Types a name into a file chooser and presses Enter, as a user would.
void TypeName(QFileDialog& chooser, const QString& name) {
    auto* edit = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit != nullptr);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool JobsDone() {
    return RunningJobs().load() == 0;
}

}  // namespace

class DialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void HasItsTitleControlsAndFixedSize() {
        CqelvorDlg dialog;
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("Dravik v%1.%2").arg(version::kMajor).arg(version::kMinor));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!dialog.windowIcon().isNull());
        for (const char* name : {"fileEdit", "folderEdit", "logEdit", "extractButton"}) {
            QVERIFY2(dialog.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        QCOMPARE(dialog.extractButton->text(), QStringLiteral("解压"));
        QVERIFY(!dialog.extractButton->isDefault());
        QVERIFY(!dialog.logEdit->isReadOnly());
        // Tab order follows the layout.
        QCOMPARE(dialog.fileEdit->nextInFocusChain(), dialog.folderEdit);
        QCOMPARE(dialog.folderEdit->nextInFocusChain(), dialog.browseFileButton);
        QCOMPARE(dialog.browseFileButton->nextInFocusChain(), dialog.browseFolderButton);
        QCOMPARE(dialog.browseFolderButton->nextInFocusChain(), dialog.extractButton);
        QCOMPARE(dialog.extractButton->nextInFocusChain(), dialog.logEdit);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.fileEdit);
    }

    void ValidationBoxesHaveTheirTextsAndCaption() {
        TempDir dir;
        WriteFile(dir / "backup.ab", "x");
        const QString backup = Path(dir / "backup.ab");
        const struct {
            QString file;
            QString folder;
            QString text;
        } cases[] = {
            {"", "", QStringLiteral("请选择AB文件")},
            {backup, "", QStringLiteral("请选择保存目录")},
            {Path(dir / "missing.ab"), Path(dir.Path()), QStringLiteral("AB文件不存在")},
            {backup, backup, QStringLiteral("保存目录不存在")},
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
            QCOMPARE(seen.title, QStringLiteral("提示"));
            QCOMPARE(seen.buttons, 1);
            QVERIFY(seen.warning);
            QCOMPARE(dialog.logEdit->toPlainText(), QString());
            QVERIFY(dialog.extractButton->isEnabled());
        }
    }

    void ExtractsABackupIntoTheLog() {
        TempDir dir;
        std::filesystem::create_directories(dir / "out");
        WriteFile(dir / "backup.ab",
                  BuildBackup(BackupLayout(),
                              BuildTar(TarFormat::Pax, {TarEntry::File("apps/a/_manifest", "m"),
                                                        TarEntry::File("apps/a/f/照片.jpg", "j"),
                                                        TarEntry::File("shared/0/doc.txt", "d")})));
        CqelvorDlg dialog;
        dialog.show();
        EnabledLog enabled(dialog.extractButton);
        dialog.fileEdit->setText(Path(dir / "backup.ab"));
        dialog.folderEdit->setText(Path(dir / "out") + u'/');
        dialog.extractButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(JobsDone(), 20000);
        QTRY_VERIFY(dialog.extractButton->isEnabled());
        QCOMPARE(
            dialog.logEdit->toPlainText(),
            QStringLiteral("打开备份文件成功\n开始解压文件...\napps/a/_manifest\n"
                           "apps/a/f/照片.jpg\nshared/0/doc.txt\n解压完成，共解压文件 3 个\n"));
        QCOMPARE(enabled.states, (QList<bool>{false, true}));
        QCOMPARE(QString::fromStdString(ReadFile(dir / "out/apps/a/f/照片.jpg")),
                 QStringLiteral("j"));

        if (const char* shot = std::getenv("DRAVIK_SCREENSHOT")) {
            QVERIFY(dialog.grab().save(QString::fromLocal8Bit(shot)));
        }
    }

    void EncryptedBackupShowsTheOpenFailure() {
        TempDir dir;
        BackupLayout layout;
        layout.encryption = Encryption{};
        WriteFile(dir / "backup.ab",
                  BuildBackup(layout, BuildTar(TarFormat::Pax, {TarEntry::File("a", "1")})));
        CqelvorDlg dialog;
        dialog.show();
        EnabledLog enabled(dialog.extractButton);
        dialog.fileEdit->setText(Path(dir / "backup.ab"));
        dialog.folderEdit->setText(Path(dir.Path()));
        BoxSeen seen;
        WithModal<QMessageBox>([&] { dialog.extractButton->click(); },
                               [&](QMessageBox& box) { seen = AnswerBox(box); });
        QTRY_VERIFY_WITH_TIMEOUT(JobsDone(), 20000);
        QCOMPARE(seen.text, QStringLiteral("打开AB文件失败，文件错误或已加密"));
        QCOMPARE(seen.title, QStringLiteral("提示"));
        QCOMPARE(dialog.logEdit->toPlainText(), QString());
        QTRY_VERIFY(dialog.extractButton->isEnabled());
    }

    void LogPaneIsClearedOnlyAboveTwentyThousand() {
        CqelvorDlg dialog;
        // 19998 characters and one line break (two units): exactly 20000.
        dialog.logEdit->setPlainText(QString(19998, u'x') + u'\n');
        dialog.AppendLog(QStringLiteral("kept\r\n"));
        QCOMPARE(dialog.logEdit->toPlainText(), QString(19998, u'x') + QStringLiteral("\nkept\n"));

        dialog.logEdit->setPlainText(QString(20001, u'x'));
        dialog.AppendLog(QStringLiteral("one\r\ntwo\r\n"));
        QCOMPARE(dialog.logEdit->toPlainText(), QStringLiteral("one\ntwo\n"));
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

    void EnterAndEscapeCloseTheWindow() {
        const struct {
            const char* name;
            Qt::Key key;
            bool inLog;
        } cases[] = {{"enter in a field", Qt::Key_Return, false},
                     {"keypad enter in a field", Qt::Key_Enter, false},
                     {"escape", Qt::Key_Escape, false},
                     {"enter in the log", Qt::Key_Return, true}};
        for (const auto& c : cases) {
            CqelvorDlg dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QWidget* target = c.inLog ? static_cast<QWidget*>(dialog.logEdit) : dialog.fileEdit;
            target->setFocus();
            QTest::keyClick(target, c.key);
            QVERIFY2(!dialog.isVisible(), c.name);
        }
    }

    void BrowseCommandsFillOrEmptyTheFields() {
        TempDir dir;
        WriteFile(dir / "phone.ab", "x");
        CqelvorDlg dialog;
        dialog.show();

        dialog.fileEdit->setText(QStringLiteral("earlier"));
        WithModal<QFileDialog>([&] { dialog.browseFileButton->click(); },
                               [](QFileDialog& chooser) { chooser.reject(); });
        QCOMPARE(dialog.fileEdit->text(), QString());

        // The answers only record what they see: a failed check inside a
        // modal loop would leave the chooser open.
        QStringList filters;
        WithModal<QFileDialog>([&] { dialog.browseFileButton->click(); },
                               [&](QFileDialog& chooser) {
                                   filters = chooser.nameFilters();
                                   TypeName(chooser, Path(dir / "phone.ab"));
                               });
        QCOMPARE(filters, QStringList{QStringLiteral("All Files (*.*) (*)")});
        QCOMPARE(dialog.fileEdit->text(), Path(dir / "phone.ab"));

        QString title;
        WithModal<QFileDialog>([&] { dialog.browseFolderButton->click(); },
                               [&](QFileDialog& chooser) {
                                   title = chooser.windowTitle();
                                   TypeName(chooser, Path(dir.Path()));
                               });
        QCOMPARE(title, QStringLiteral("请选择目录"));
        QCOMPARE(dialog.folderEdit->text(), Path(dir.Path()) + u'/');

        WithModal<QFileDialog>([&] { dialog.browseFolderButton->click(); },
                               [](QFileDialog& chooser) { chooser.reject(); });
        QCOMPARE(dialog.folderEdit->text(), QString());
    }

    // The window may close while a job runs: the job finishes its work and
    // never touches the window again.
    void ClosingDuringALongExtraction() {
        TempDir dir;
        std::filesystem::create_directories(dir / "out");
        std::vector<TarEntry> entries;
        for (int i = 0; i < 3000; ++i) {
            entries.push_back(TarEntry::File("f/" + std::to_string(i), std::string(2000, 'z')));
        }
        WriteFile(dir / "backup.ab",
                  BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries)));
        auto* dialog = new CqelvorDlg;
        dialog->show();
        dialog->fileEdit->setText(Path(dir / "backup.ab"));
        dialog->folderEdit->setText(Path(dir / "out"));
        dialog->extractButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->logEdit->toPlainText().contains(QStringLiteral("f/")),
                                 20000);
        dialog->close();
        delete dialog;
        QTRY_VERIFY_WITH_TIMEOUT(JobsDone(), 60000);
        QVERIFY(std::filesystem::exists(dir / "out/f/2999"));
    }
};

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
