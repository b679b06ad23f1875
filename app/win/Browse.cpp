#include "app/win/Browse.h"

#include <shobjidl.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "app/Messages.h"
#include "app/win/WideString.h"

namespace {

// A COM interface pointer released with its owner.
struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease>;

// Text handed out by COM, freed with CoTaskMemFree.
struct CoTaskFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

std::wstring Tr(const TextCatalog& catalog, const char* english) {
    return WideFromUtf8(Translated(catalog, english));
}

// The folder a chooser opens at: the typed path's folder (the path itself
// when it is a folder and `typedIsFolder`), or the nearest existing folder
// above it; empty when nothing is typed or nothing above it exists.
std::wstring StartFolder(const std::wstring& typed, bool typedIsFolder) {
    if (typed.find_first_not_of(L" \t") == std::wstring::npos) {
        return std::wstring();
    }
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(typed, error);
    if (error) {
        return std::wstring();
    }
    if (!(typedIsFolder && std::filesystem::is_directory(folder, error))) {
        folder = folder.parent_path();
    }
    while (!std::filesystem::is_directory(folder, error)) {
        if (!folder.has_relative_path()) {
            return std::wstring();
        }
        folder = folder.parent_path();
    }
    return folder.wstring();
}

// Shows the dialog, opening at `start`, and returns the path chosen.
std::wstring Show(IFileOpenDialog& dialog, HWND owner, const std::wstring& start) {
    if (!start.empty()) {
        IShellItem* raw = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(&raw)))) {
            const ComPtr<IShellItem> folder(raw);
            dialog.SetFolder(folder.get());
        }
    }
    if (FAILED(dialog.Show(owner))) {
        return std::wstring();  // cancelled
    }
    IShellItem* raw = nullptr;
    if (FAILED(dialog.GetResult(&raw))) {
        return std::wstring();
    }
    const ComPtr<IShellItem> result(raw);
    wchar_t* rawPath = nullptr;
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &rawPath))) {
        return std::wstring();
    }
    const std::unique_ptr<wchar_t, CoTaskFree> path(rawPath);
    return std::wstring(path.get());
}

ComPtr<IFileOpenDialog> MakeDialog(const std::wstring& title, FILEOPENDIALOGOPTIONS more) {
    IFileOpenDialog* raw = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&raw)))) {
        return nullptr;
    }
    ComPtr<IFileOpenDialog> dialog(raw);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | more);
    dialog->SetTitle(title.c_str());
    return dialog;
}

}  // namespace

std::wstring ChooseBackupFile(HWND owner, const std::wstring& typed, const TextCatalog& catalog) {
    const ComPtr<IFileOpenDialog> dialog =
        MakeDialog(Tr(catalog, messages::kChooseBackup), FOS_FILEMUSTEXIST);
    if (!dialog) {
        return std::wstring();
    }
    const std::wstring backups = Tr(catalog, "Android backups (*.ab *.bak)");
    const std::wstring all = Tr(catalog, "All files (*)");
    const COMDLG_FILTERSPEC filters[] = {{backups.c_str(), L"*.ab;*.bak"}, {all.c_str(), L"*.*"}};
    dialog->SetFileTypes(2, filters);
    dialog->SetFileTypeIndex(1);
    return Show(*dialog, owner, StartFolder(typed, false));
}

std::wstring ChooseFolder(HWND owner, const std::wstring& typed, const TextCatalog& catalog) {
    const ComPtr<IFileOpenDialog> dialog =
        MakeDialog(Tr(catalog, "Choose a folder"), FOS_PICKFOLDERS);
    if (!dialog) {
        return std::wstring();
    }
    return Show(*dialog, owner, StartFolder(typed, true));
}
