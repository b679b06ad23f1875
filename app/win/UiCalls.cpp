#include "app/win/UiCalls.h"

namespace {

constexpr UINT kCall = WM_APP + 1;
constexpr wchar_t kClassName[] = L"DravikUiCalls";

}  // namespace

UiCalls::UiCalls() : uiThread(GetCurrentThreadId()) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Receive;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);  // (fails harmlessly when registered before)
    window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                             nullptr);
}

UiCalls::~UiCalls() {
    if (window != nullptr) {
        DestroyWindow(window);
    }
}

void UiCalls::Run(const std::function<void()>& call) const {
    if (GetCurrentThreadId() == uiThread) {
        call();
        return;
    }
    if (window != nullptr) {
        SendMessageW(window, kCall, 0, reinterpret_cast<LPARAM>(&call));
    }
}

LRESULT CALLBACK UiCalls::Receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kCall) {
        const auto& call = *reinterpret_cast<const std::function<void()>*>(lparam);
        // A call must not unwind through the system's message dispatch; the
        // job's own calls catch what they throw, so this only keeps a
        // stray exception from crossing into Windows.
        try {
            call();
        } catch (...) {
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
