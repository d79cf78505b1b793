/*
 * Converts a list of GdkPixbuf pictures into the StatusNotifierItem pixmap array: IconPixmaps
 * walks the list, and ArgbPixels repacks each picture's rows into ARGB bytes.
 */
#include "platform/tray/IconPixmaps.gdk.h"

#include <vector>

namespace quorvel {
namespace {

GVariant* ArgbPixels(GdkPixbuf* picture) {
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const bool alpha = gdk_pixbuf_get_has_alpha(picture);
    const guint8* rows = gdk_pixbuf_read_pixels(picture);
    std::vector<guint8> argb;
    argb.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const guint8* rgba = rows + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
            // Pixels are addressed through the rowstride, which may be wider than width times
            // channels. An RGB picture gets an opaque alpha, so the bytes 10 20 30 become ff 10 20
            // 30.
            argb.insert(argb.end(), {alpha ? rgba[3] : guint8{0xff}, rgba[0], rgba[1], rgba[2]});
        }
    }
    // The variant copies the bytes, so the local vector can be freed on return.
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
}

}  // namespace

GVariant* IconPixmaps(GList* pictures) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    for (GList* entry = pictures; entry; entry = entry->next) {
        GdkPixbuf* picture = GDK_PIXBUF(entry->data);
        g_variant_builder_add(&pixmaps, "(ii@ay)", gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture),
                              ArgbPixels(picture));
    }
    return g_variant_builder_end(&pixmaps);
}

}  // namespace quorvel
