// qelvor_probe: looks at the windows of a running program from outside, for
// the test that drives qelvor.exe under Wine.
//
//   qelvor_probe list                   each visible top-level window: class, tab, title
//   qelvor_probe text TITLE ID          the text of control ID of the window titled TITLE
//   qelvor_probe password TITLE ID      exit 0 when that control hides what is typed
//   qelvor_probe shot TITLE FILE.png    the window as it shows on the screen, as a PNG
//   qelvor_probe style TITLE ID         the style bits of control ID (0: the window), in hex
//   qelvor_probe rect TITLE ID          "x y width height" of control ID in the window's
//                                       client area (0: the window's outer size)
//   qelvor_probe shown TITLE ID         exit 0 when control ID is visible
//   qelvor_probe barstate TITLE ID      the state of progress bar ID (1 normal, 2 error,
//                                       3 paused) and its colour as 00BBGGRR (ff000000:
//                                       the default)
//   qelvor_probe resize TITLE W H       resizes the window to W by H (as a user dragging
//                                       its border: the window may refuse a size)
//   qelvor_probe version FILE.exe       the program's file version, from its VERSIONINFO
//   qelvor_probe manifest FILE.exe      the program's manifest
//
// Texts are printed as UTF-8. Exit status 1 when the window or control is
// not there, 2 on a usage error.

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The text of a window of this or another process (WM_GETTEXT is carried
// across processes by the system).
std::wstring TextOf(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

BOOL CALLBACK ListOne(HWND window, LPARAM) {
    if (IsWindowVisible(window)) {
        wchar_t className[256] = {};
        GetClassNameW(window, className, 256);
        Print(Utf8(className) + "\t" + Utf8(TextOf(window)) + "\n");
    }
    return TRUE;
}

// PNG pieces: a chunk with its length and CRC.
void Chunk(std::string& png, const char* type, const std::string& data) {
    const auto be32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            png += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    be32(static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The screen's pixels under `window`, as an RGB PNG file.
bool Shot(HWND window, const wchar_t* file) {
    RECT box;
    if (!GetWindowRect(window, &box)) {
        return false;
    }
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    HDC const screen = GetDC(nullptr);
    HDC const memory = CreateCompatibleDC(screen);
    HBITMAP const bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ const previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY | CAPTUREBLT);
    SelectObject(memory, previous);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                               DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height) {
        return false;
    }

    // Each row: filter byte 0, then R, G, B from the B, G, R, x pixels.
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            raw += static_cast<char>(pixel[2]);
            raw += static_cast<char>(pixel[1]);
            raw += static_cast<char>(pixel[0]);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  9) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::string header;
    for (const int value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    header +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", std::string());

    FILE* out = _wfopen(file, L"wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    return std::fclose(out) == 0 && written;
}

// "a.b.c.d" from a program's VERSIONINFO; empty when it has none.
std::string FileVersion(const wchar_t* program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(program, 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr) {
        return std::string();
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

// The program's manifest (resource 1 of type RT_MANIFEST); empty when none.
std::string Manifest(const wchar_t* program) {
    HMODULE const module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return std::string();
    }
    std::string text;
    if (HRSRC const found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        if (HGLOBAL const loaded = LoadResource(module, found)) {
            text.assign(static_cast<const char*>(LockResource(loaded)),
                        SizeofResource(module, found));
        }
    }
    FreeLibrary(module);
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"list" && argc == 2) {
        EnumWindows(ListOne, 0);
        return 0;
    }
    if ((command == L"version" || command == L"manifest") && argc == 3) {
        const std::string text = command == L"version" ? FileVersion(argv[2]) : Manifest(argv[2]);
        Print(text);
        return text.empty() ? 1 : 0;
    }
    if (command == L"resize" && argc == 5) {
        HWND const window = FindWindowW(nullptr, argv[2]);
        if (window == nullptr) {
            return 1;
        }
        // A window with a sizing border is asked for its limits
        // (WM_GETMINMAXINFO) on the way, as when a user drags its border.
        return SetWindowPos(window, nullptr, 0, 0, _wtoi(argv[3]), _wtoi(argv[4]),
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 0
                   : 1;
    }
    const bool known = command == L"text" || command == L"password" || command == L"shot" ||
                       command == L"style" || command == L"rect" || command == L"shown" ||
                       command == L"barstate";
    if (argc != 4 || !known) {
        std::fputs(
            "usage: qelvor_probe list | text TITLE ID | password TITLE ID | shot TITLE FILE.png | "
            "style TITLE ID | rect TITLE ID | shown TITLE ID | barstate TITLE ID | "
            "resize TITLE W H | version FILE.exe | manifest FILE.exe\n",
            stderr);
        return 2;
    }
    HWND const window = FindWindowW(nullptr, argv[2]);
    if (window == nullptr) {
        return 1;
    }
    const int id = _wtoi(argv[3]);
    if (command == L"style" && id == 0) {
        std::printf("%08lx\n", static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)));
        return 0;
    }
    if (command == L"rect" && id == 0) {
        RECT outer{};
        GetWindowRect(window, &outer);
        std::printf("%ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left,
                    outer.bottom - outer.top);
        return 0;
    }
    if (command == L"shot") {
        return Shot(window, argv[3]) ? 0 : 1;
    }
    HWND const control = GetDlgItem(window, id);
    if (control == nullptr) {
        return 1;
    }
    if (command == L"text") {
        Print(Utf8(TextOf(control)));
        return 0;
    }
    if (command == L"style") {
        std::printf("%08lx\n", static_cast<unsigned long>(GetWindowLongW(control, GWL_STYLE)));
        return 0;
    }
    if (command == L"rect") {
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top);
        return 0;
    }
    if (command == L"shown") {
        return IsWindowVisible(control) ? 0 : 1;
    }
    if (command == L"barstate") {
        // PBM_GETSTATE (comctl32 6) and PBM_GETBARCOLOR.
        std::printf("%ld %08lx\n", static_cast<long>(SendMessageW(control, WM_USER + 17, 0, 0)),
                    static_cast<unsigned long>(SendMessageW(control, WM_USER + 15, 0, 0)));
        return 0;
    }
    return (GetWindowLongW(control, GWL_STYLE) & ES_PASSWORD) != 0 ? 0 : 1;
}
