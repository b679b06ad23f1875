#pragma once

// A window that records every operation asked of it, in order, as text, and
// answers its questions from lists the test fills in.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/JobWindow.h"
#include "platform/TextConvert.h"

class FakeWindow : public JobWindow<std::u16string> {
public:
    std::u16string backupFile;
    std::u16string outputFolder;
    const TextCatalog* words = &EnglishCatalog();
    // Answers to AskYesNo in turn; Yes once they run out.
    std::deque<bool> yesNo;
    // Answers to AskPassword in turn (empty optional: Cancel); Cancel once
    // they run out.
    std::deque<std::optional<std::string>> passwords;

    const TextCatalog& Words() override { return *words; }
    std::u16string FieldText(JobField field) override {
        return field == JobField::BackupFile ? backupFile : outputFolder;
    }
    void ClearLog() override { Record("clear"); }
    void AppendLog(const std::u16string& text) override { Record("log " + Utf16ToUtf8(text)); }
    void ShowWarning(const std::u16string& text) override { Record("box " + Utf16ToUtf8(text)); }
    bool AskYesNo(const std::u16string& question) override {
        const std::lock_guard lock(mutex);
        events.push_back("ask " + Utf16ToUtf8(question));
        recorded.notify_all();
        const bool yes = yesNo.empty() || yesNo.front();
        if (!yesNo.empty()) {
            yesNo.pop_front();
        }
        return yes;
    }
    bool AskPassword(const std::u16string& prompt, std::string& password) override {
        const std::lock_guard lock(mutex);
        events.push_back("password " + Utf16ToUtf8(prompt));
        recorded.notify_all();
        if (passwords.empty() || !passwords.front()) {
            passwords.clear();
            return false;
        }
        password = *passwords.front();
        passwords.pop_front();
        return true;
    }
    void JobStarted(std::shared_ptr<JobStatus> started) override {
        const std::lock_guard lock(mutex);
        events.push_back("started");
        recorded.notify_all();
        status = std::move(started);
    }
    void JobEnded(const JobSummary& summary) override {
        {
            const std::lock_guard lock(mutex);
            ended = summary;
        }
        Record(summary.end == JobEnd::Extracted ? "ended extracted"
               : summary.end == JobEnd::Stopped ? "ended stopped"
                                                : "ended not opened");
    }
    // What the last JobEnded said.
    JobSummary Summary() {
        const std::lock_guard lock(mutex);
        return ended;
    }

    std::vector<std::string> Events() {
        const std::lock_guard lock(mutex);
        return events;
    }
    // Waits at most `timeout` until `count` events have been recorded.
    bool WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return recorded.wait_for(lock, timeout, [&] { return events.size() >= count; });
    }
    std::shared_ptr<JobStatus> Status() {
        const std::lock_guard lock(mutex);
        return status;
    }

private:
    void Record(std::string event) {
        const std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        recorded.notify_all();
    }

    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<std::string> events;
    std::shared_ptr<JobStatus> status;
    JobSummary ended;
};
