#include "app/win/PasswordBox.h"

#include <vector>

#include "app/win/resource.h"

namespace {

struct BoxState {
    const PasswordBoxTexts& texts;
    std::string& password;
};

// Overwrites the field's own buffer with as many other characters (an edit
// control keeps its buffer when the new text fits) and empties it.
void WipeField(HWND field) {
    const int length = GetWindowTextLengthW(field);
    if (length > 0) {
        const std::wstring cover(static_cast<std::size_t>(length), L'*');
        SetWindowTextW(field, cover.c_str());
    }
    SetWindowTextW(field, L"");
}

// The field's text as UTF-8 in `password`; the wide copy is overwritten.
void TakeAnswer(HWND field, std::string& password) {
    const int length = GetWindowTextLengthW(field);
    if (length <= 0) {
        return;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(field, wide.data(), length + 1);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), got, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
        password.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), got, password.data(), bytes, nullptr, nullptr);
    }
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(box, DWLP_USER, lparam);
            const auto& state = *reinterpret_cast<const BoxState*>(lparam);
            SetWindowTextW(box, state.texts.title.c_str());
            SetDlgItemTextW(box, IDC_PASSWORD_PROMPT, state.texts.prompt.c_str());
            SetDlgItemTextW(box, IDOK, state.texts.ok.c_str());
            SetDlgItemTextW(box, IDCANCEL, state.texts.cancel.c_str());
            SetFocus(GetDlgItem(box, IDC_PASSWORD));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            if (id != IDOK && id != IDCANCEL) {
                break;
            }
            auto& state = *reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, DWLP_USER));
            HWND const field = GetDlgItem(box, IDC_PASSWORD);
            if (id == IDOK) {
                TakeAnswer(field, state.password);
            }
            WipeField(field);
            EndDialog(box, id);
            return TRUE;
        }
        default:
            break;
    }
    return FALSE;
}

// "\n" as the "\r\n" a static control breaks lines at.
std::wstring WindowsLines(const std::wstring& text) {
    std::wstring lines;
    lines.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            lines += L'\r';
        }
        lines += text[i];
    }
    return lines;
}

}  // namespace

bool AskPasswordBox(HINSTANCE instance, HWND owner, const PasswordBoxTexts& texts,
                    std::string& password) {
    PasswordBoxTexts shown = texts;
    shown.prompt = WindowsLines(texts.prompt);
    BoxState state{shown, password};
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PASSWORD), owner, BoxProc,
                                           reinterpret_cast<LPARAM>(&state));
    return result == IDOK;
}
