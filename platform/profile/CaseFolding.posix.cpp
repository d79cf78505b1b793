#include <locale.h>
#include <wctype.h>

#include "platform/profile/CaseFolding.h"

namespace quorvel {

// The C.UTF-8 locale carries the table whatever the process locale.
char16_t LowerCaseOf(char16_t Unit) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (unicode == static_cast<locale_t>(nullptr)) return Unit;
    const wint_t lower = towlower_l(Unit, unicode);
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : Unit;
}

}  // namespace quorvel
