#pragma once

// A window that records every operation asked of it, in order, as text, and
// answers its questions from lists the test fills in. Like a dialog, it
// shows the lines of a running job's log on a timer of its own (every
// millisecond here) and before anything else the job shows, kept short by
// LogTrimmer: a "clear" and a "log" event for each update.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/JobWindow.h"
#include "app/LogTrimmer.h"

class FakeWindow : public JobWindow {
public:
    std::string backupFile;
    std::string outputFolder;
    const TextCatalog* catalog = &EnglishCatalog();
    // Answers to AskYesNo in turn; Yes once they run out.
    std::deque<bool> yesNo;
    // Answers to AskPassword in turn (empty optional: Cancel); Cancel once
    // they run out.
    std::deque<std::optional<std::string>> passwords;

    const TextCatalog& Catalog() override { return *catalog; }
    std::string FieldText(JobField field) override {
        return field == JobField::BackupFile ? backupFile : outputFolder;
    }
    void ClearLog() override { Record("clear"); }
    void AppendLog(const std::string& text) override {
        ShowWaitingLines();
        Record("log " + text);
    }
    void ShowWarning(const std::string& text) override {
        ShowWaitingLines();
        Record("box " + text);
    }
    bool AskYesNo(const std::string& question) override {
        const std::lock_guard lock(mutex);
        events.push_back("ask " + question);
        recorded.notify_all();
        const bool yes = yesNo.empty() || yesNo.front();
        if (!yesNo.empty()) {
            yesNo.pop_front();
        }
        return yes;
    }
    bool AskPassword(const std::string& prompt, std::string& password) override {
        const std::lock_guard lock(mutex);
        events.push_back("password " + prompt);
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
        {
            const std::lock_guard lock(mutex);
            events.push_back("started");
            recorded.notify_all();
            status = std::move(started);
            trimmer.emplace();
        }
        timer = std::jthread([this](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ShowWaitingLines();
            }
        });
    }
    void JobEnded(const JobSummary& summary) override {
        timer.request_stop();
        if (timer.joinable() && timer.get_id() != std::this_thread::get_id()) {
            timer.join();
        }
        ShowWaitingLines();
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

    void ShowWaitingLines() {
        const std::lock_guard lock(mutex);
        if (!status || !trimmer) {
            return;
        }
        const LogUpdate update = trimmer->Take(status->log);
        if (update.clear) {
            events.push_back("clear");
        }
        if (!update.text.empty()) {
            events.push_back("log " + update.text);
        }
        if (!update.empty()) {
            recorded.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<std::string> events;
    std::shared_ptr<JobStatus> status;
    std::optional<LogTrimmer> trimmer;
    JobSummary ended;
    std::jthread timer;  // last: stopped and joined before the rest goes
};
