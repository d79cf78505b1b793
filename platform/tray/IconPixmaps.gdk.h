#pragma once
// Pictures as a StatusNotifierItem sends them: an array of (width, height,
// pixels), each pixel 32-bit ARGB in network byte order (A, R, G, B bytes).

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvel {

// A new floating GVariant of type a(iiay), one entry per picture.
GVariant* IconPixmaps(GList* pictures);

}  // namespace quorvel
