#pragma once
// The application icon's pictures, for the Windows back end's files only.

#include <windows.h>

#include "platform/ui/ApplicationIcon.h"

namespace quorvel {

struct TApplicationIconsNative {
    // The system's large and small sizes; null when the executable has none.
    // Owned by icons.
    static HICON Large(const TApplicationIcons& icons);
    static HICON Small(const TApplicationIcons& icons);
};

}  // namespace quorvel
