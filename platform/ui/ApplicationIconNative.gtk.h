#pragma once
// The application icon's pictures, for the GTK back end's files only.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/ui/ApplicationIcon.h"

namespace quorvel {

struct TApplicationIconsNative {
    // Every size, largest first; owned by icons.
    static GList* Pictures(const TApplicationIcons& icons);
};

}  // namespace quorvel
