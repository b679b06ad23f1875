#pragma once

// The password box: a modal dialog with the prompt, a field with hidden
// echo, OK and Cancel. The answer leaves it only as UTF-8 bytes in the
// caller's string; every copy the box made is overwritten, and the field is
// emptied before the box closes.

#include <windows.h>

#include <string>

struct PasswordBoxTexts {
    std::wstring title;
    std::wstring prompt;
    std::wstring ok;
    std::wstring cancel;
};

// True with the answer in `password` when the user pressed OK; false on
// Cancel, Escape or closing the box.
bool AskPasswordBox(HINSTANCE instance, HWND owner, const PasswordBoxTexts& texts,
                    std::string& password);
