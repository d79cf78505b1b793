/*
 * The Windows side of TLoadableModule: the UTF-8 path is widened to UTF-16 for LoadLibraryW, the
 * handle is kept as void* and cast back to HMODULE for lookups and FreeLibrary, and each failure
 * becomes an EModuleError that names the path.
 */
#include <windows.h>

#include "platform/file/SystemError.h"
#include "platform/process/LoadableModule.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

TLoadableModule::TLoadableModule(const std::string& Path) : FPath(Path) {
    const TUnicodeString widePath = Utf8ToUtf16(Path);
    FHandle = LoadLibraryW(reinterpret_cast<const wchar_t*>(widePath.c_str()));
    if (!FHandle) throw EModuleError(Path + ": " + LastSystemErrorText());
}

TLoadableModule::~TLoadableModule() { FreeLibrary(static_cast<HMODULE>(FHandle)); }

void* TLoadableModule::Address(const char* Name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(FHandle), Name);
    if (!address) throw EModuleError(FPath + ": no routine " + Name);
    return reinterpret_cast<void*>(address);
}

}  // namespace quorvel
