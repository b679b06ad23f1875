#pragma once

// The five window operations that the extract command and its job need. The
// dialog implements them; tests use a recording fake. Calls may come from any
// thread; an implementation carries them out on its own user-interface thread
// while the caller waits.

enum class JobField { BackupFile, OutputFolder };

template <typename Text>
class JobWindow {
public:
    virtual ~JobWindow() = default;

    virtual Text FieldText(JobField field) = 0;
    virtual void ClearLog() = 0;
    virtual void AppendLog(const Text& text) = 0;
    virtual void SetExtractEnabled(bool enabled) = 0;
    // A warning box with the caption "提示" and a single OK button.
    virtual void ShowWarning(const Text& text) = 0;
};
