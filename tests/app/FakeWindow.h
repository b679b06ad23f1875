#pragma once

// A window that records every operation asked of it, in order, as text.

#include <mutex>
#include <string>
#include <vector>

#include "app/JobWindow.h"
#include "platform/TextConvert.h"

class FakeWindow : public JobWindow<std::u16string> {
public:
    std::u16string backupFile;
    std::u16string outputFolder;

    std::u16string FieldText(JobField field) override {
        return field == JobField::BackupFile ? backupFile : outputFolder;
    }
    void ClearLog() override { Record("clear"); }
    void AppendLog(const std::u16string& text) override { Record("log " + Utf16ToUtf8(text)); }
    void SetExtractEnabled(bool enabled) override { Record(enabled ? "enable" : "disable"); }
    void ShowWarning(const std::u16string& text) override { Record("box " + Utf16ToUtf8(text)); }

    std::vector<std::string> Events() {
        const std::lock_guard lock(mutex);
        return events;
    }

private:
    void Record(std::string event) {
        const std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }

    std::mutex mutex;
    std::vector<std::string> events;
};
