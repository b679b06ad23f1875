#pragma once

// QtUiThread: calls carried out on the Qt application's thread (the Qt
// dialog's UiThread): one from another thread as a blocking queued call,
// one on that thread (or with no application) at once.

#include <functional>

#include "app/DialogSurface.h"

class QtUiThread final : public UiThread {
public:
    void Run(const std::function<void()>& call) const override;
};
