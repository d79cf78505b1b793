#include "platform/ui/FileChooser.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "platform/file/FileName.h"
#include "platform/ui/FormNative.win32.h"

namespace quorvel {

// The path as the narrow file calls take it, and as the bridge reads it back.
std::optional<std::string> ChooseOpenFile(TForm& parent) {
    std::vector<wchar_t> path(32768, L'\0');  // the longest path the system takes
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = TFormNative::Window(parent);
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
    std::u16string chosen(path.data(), path.data() + std::char_traits<wchar_t>::length(path.data()));
    return FileNameFromUtf16(chosen);
}

}  // namespace quorvel
