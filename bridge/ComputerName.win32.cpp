#include "bridge/ComputerName.h"

#include <windows.h>

namespace quorvel {

// The NetBIOS name, as GetComputerName gives it (at most 15 characters).
std::u16string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return u"";
    return std::u16string(reinterpret_cast<const char16_t*>(name), size);
}

}  // namespace quorvel
