// The window both dialogs give their jobs, against a recording dialog: the
// waiting log lines ahead of what the job shows, the pane emptied when the
// lines pass the limit, every call on the user-interface thread, and a
// dialog that is gone never reached.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogJobWindow.h"
#include "app/DialogTexts.h"

namespace {

// Runs each call at once, noting that it runs "on the user-interface thread".
class InlineUiThread : public UiThread {
public:
    void Run(const std::function<void()>& call) const override {
        inside = true;
        call();
        inside = false;
    }

    mutable bool inside = false;
};

// Records every call as a line; fails a call made outside UiThread::Run
// unless the test is the user-interface thread itself (`direct`).
class RecordingSurface : public DialogSurface {
public:
    explicit RecordingSurface(const InlineUiThread& ui) : ui(ui) {}

    std::string FieldText(JobField field) override {
        Note("field");
        return field == JobField::BackupFile ? "backup.ab" : "out";
    }
    void ClearLog() override { Note("clear"); }
    void AppendLog(const std::string& text) override { Note("log " + text); }
    void ShowWarning(const std::string& text) override { Note("warn " + text); }
    bool AskYesNo(const std::string& question) override {
        Note("ask " + question);
        return true;
    }
    bool AskPassword(const std::string& prompt, std::string& password) override {
        Note("password " + prompt);
        password = "secret";
        return true;
    }
    void JobStarted(std::shared_ptr<JobStatus>) override { Note("started"); }
    void JobEnded(const JobSummary& summary) override { Note("ended " + summary.status); }

    std::vector<std::string> events;
    bool direct = false;

private:
    void Note(const std::string& event) {
        EXPECT_TRUE(ui.inside || direct) << event;
        events.push_back(event);
    }

    const InlineUiThread& ui;
};

class DialogJobWindowTest : public ::testing::Test {
protected:
    void Push(const std::string& text, bool kept = false) { status->log.Push({text, kept}); }
    // The progress timer's turn, on the user-interface thread.
    void Tick() {
        surface.direct = true;
        window.ShowWaitingLines();
        surface.direct = false;
    }

    InlineUiThread ui;
    RecordingSurface surface{ui};
    TextCatalog catalog;
    DialogJobWindow window{surface, ui, catalog};
    std::shared_ptr<JobStatus> status = std::make_shared<JobStatus>();
};

TEST_F(DialogJobWindowTest, WaitingLinesComeAheadOfWhatTheJobShows) {
    Push("before the job");
    Tick();  // no job yet: nothing to take
    window.JobStarted(status);
    Push("a.txt");
    window.AppendLog("Backup opened\r\n");
    Push("b.txt");
    Push("c.txt", true);
    window.ShowWarning("Disk full");
    Push("d.txt");
    EXPECT_EQ(window.FieldText(JobField::OutputFolder), "out");
    EXPECT_TRUE(window.AskYesNo("Create it?"));  // questions do not take the lines
    Tick();
    Push("e.txt");
    window.JobEnded({JobEnd::Extracted, false, "5 files"});
    Push("late.txt");
    Tick();  // the job has ended: its lines are no longer taken
    window.AppendLog("after\r\n");

    const std::vector<std::string> expected = {
        "started",
        "log before the job\r\na.txt\r\n",
        "log Backup opened\r\n",
        "log b.txt\r\nc.txt\r\n",
        "warn Disk full",
        "field",
        "ask Create it?",
        "log d.txt\r\n",
        "log e.txt\r\n",
        "ended 5 files",
        "log after\r\n",
    };
    EXPECT_EQ(surface.events, expected);
}

TEST_F(DialogJobWindowTest, PaneIsEmptiedOnceWrittenLinesPassTheLimit) {
    window.JobStarted(status);
    const std::string line(100, 'w');
    for (int shown = 0; shown <= dialog::kLogLimit; shown += 102) {
        Push(line);
    }
    Push("problem", true);
    Tick();
    Push("next");
    Tick();

    // The update that passes the limit empties the pane first, then shows
    // the lines of its batch; the next lines follow them.
    const std::string problem = "problem\r\n";
    ASSERT_EQ(surface.events.size(), 4u);
    EXPECT_EQ(surface.events[1], "clear");
    EXPECT_EQ(surface.events[2].rfind("log " + line + "\r\n", 0), 0u);
    EXPECT_EQ(surface.events[2].substr(surface.events[2].size() - problem.size()), problem);
    EXPECT_EQ(surface.events[3], "log next\r\n");
}

TEST_F(DialogJobWindowTest, DetachedWindowReachesNothingAndAnswersNo) {
    window.JobStarted(status);
    surface.events.clear();
    Push("a.txt");
    window.Detach();

    std::string password = "untouched";
    EXPECT_FALSE(window.AskYesNo("Stop?"));
    EXPECT_FALSE(window.AskPassword("Password:", password));
    EXPECT_EQ(password, "untouched");
    EXPECT_EQ(window.FieldText(JobField::BackupFile), "");
    window.ClearLog();
    window.AppendLog("text\r\n");
    window.ShowWarning("warning");
    window.JobStarted(status);
    window.JobEnded({});
    Tick();
    EXPECT_TRUE(surface.events.empty());
    EXPECT_EQ(&window.Catalog(), &catalog);  // still answers: the job may ask for words
}

TEST_F(DialogJobWindowTest, PasswordAndAnswersComeFromTheDialog) {
    std::string password;
    EXPECT_TRUE(window.AskPassword("Password:", password));
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(window.FieldText(JobField::BackupFile), "backup.ab");
    const std::vector<std::string> expected = {"password Password:", "field"};
    EXPECT_EQ(surface.events, expected);
}

}  // namespace
