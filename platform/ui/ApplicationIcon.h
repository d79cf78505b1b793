#pragma once
// The application icon, compiled into the executable in several sizes.

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvel {

// Every size of the icon, largest first; the caller frees the list with
// g_list_free_full(list, g_object_unref). Empty when the executable has none.
GList* ApplicationIcons();

}  // namespace quorvel
