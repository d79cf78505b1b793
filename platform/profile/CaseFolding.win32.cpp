#include <windows.h>

#include "platform/profile/CaseFolding.h"

namespace quorvel {

// The invariant locale's table, whatever the user's language.
char16_t LowerCaseOf(char16_t Unit) {
    wchar_t lower = static_cast<wchar_t>(Unit);
    const wchar_t unit = lower;
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &unit, 1, &lower, 1, nullptr, nullptr, 0) != 1)
        return Unit;
    return static_cast<char16_t>(lower);
}

}  // namespace quorvel
