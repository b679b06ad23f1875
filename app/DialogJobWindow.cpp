#include "app/DialogJobWindow.h"

#include <utility>

void DialogJobWindow::OnUiThread(const std::function<void(DialogSurface&)>& call) {
    ui.Run([this, &call] {
        if (surface != nullptr) {
            call(*surface);
        }
    });
}

void DialogJobWindow::ShowWaitingLines() {
    if (surface == nullptr || !running || !trimmer) {
        return;
    }
    const LogUpdate update = trimmer->Take(running->log);
    if (update.clear) {
        surface->ClearLog();
    }
    if (!update.text.empty()) {
        surface->AppendLog(update.text);
    }
}

std::string DialogJobWindow::FieldText(JobField field) {
    std::string text;
    OnUiThread([&](DialogSurface& dialog) { text = dialog.FieldText(field); });
    return text;
}

void DialogJobWindow::ClearLog() {
    OnUiThread([](DialogSurface& dialog) { dialog.ClearLog(); });
}

void DialogJobWindow::AppendLog(const std::string& text) {
    OnUiThread([&](DialogSurface& dialog) {
        ShowWaitingLines();
        dialog.AppendLog(text);
    });
}

void DialogJobWindow::ShowWarning(const std::string& text) {
    OnUiThread([&](DialogSurface& dialog) {
        ShowWaitingLines();
        dialog.ShowWarning(text);
    });
}

bool DialogJobWindow::AskYesNo(const std::string& question) {
    bool yes = false;
    OnUiThread([&](DialogSurface& dialog) { yes = dialog.AskYesNo(question); });
    return yes;
}

bool DialogJobWindow::AskPassword(const std::string& prompt, std::string& password) {
    bool given = false;
    OnUiThread([&](DialogSurface& dialog) { given = dialog.AskPassword(prompt, password); });
    return given;
}

void DialogJobWindow::JobStarted(std::shared_ptr<JobStatus> status) {
    OnUiThread([&](DialogSurface& dialog) {
        running = status;
        trimmer.emplace();
        dialog.JobStarted(std::move(status));
    });
}

void DialogJobWindow::JobEnded(const JobSummary& summary) {
    OnUiThread([&](DialogSurface& dialog) {
        ShowWaitingLines();
        running.reset();
        trimmer.reset();
        dialog.JobEnded(summary);
    });
}
