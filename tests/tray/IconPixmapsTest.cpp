// The pictures of a StatusNotifierItem: ARGB32 in network byte order, every
// row without the picture's padding.
#include "platform/tray/IconPixmaps.gdk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quorvel {
namespace {

// One decoded entry of the a(iiay) array. The defaulted comparison lets a whole list be checked in
// one EXPECT_EQ.
struct TPixmap {
    int Width, Height;
    std::vector<guint8> Bytes;
    bool operator==(const TPixmap&) const = default;
};

// A picture of the given pixels (RGB or RGBA bytes, row by row), copied into
// the pixbuf's own padded rows.
GdkPixbuf* Picture(int width, int height, bool alpha, const std::vector<guint8>& pixels) {
    // The pixbuf picks its own rowstride, which can exceed width times channels, so rows are
    // copied one at a time rather than as one block.
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture),
                    pixels.data() + y * width * channels, static_cast<std::size_t>(width) * channels);
    return picture;
}

std::vector<TPixmap> Pixmaps(GList* pictures) {
    // ref_sink takes ownership of a floating result, so that g_autoptr can release it.
    g_autoptr(GVariant) pixmaps = g_variant_ref_sink(IconPixmaps(pictures));
    EXPECT_TRUE(g_variant_is_of_type(pixmaps, G_VARIANT_TYPE("a(iiay)")));
    std::vector<TPixmap> result;
    GVariantIter entries;
    g_variant_iter_init(&entries, pixmaps);
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    // "@ay" hands back the byte array as a GVariant reference, which is released after its bytes
    // are copied.
    while (g_variant_iter_next(&entries, "(ii@ay)", &width, &height, &bytes)) {
        gsize size = 0;
        const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
        result.push_back({width, height, std::vector<guint8>(data, data + size)});
        g_variant_unref(bytes);
    }
    return result;
}

TEST(IconPixmapsTest, RgbaPixelsBecomeArgbInNetworkOrder) {
    // With alpha moved to the front, RGBA bytes 11 22 33 44 become 44 11 22 33.
    GList* pictures = g_list_append(nullptr, Picture(2, 1, true, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xff}));
    EXPECT_EQ(Pixmaps(pictures), (std::vector<TPixmap>{{2, 1, {0x44, 0x11, 0x22, 0x33, 0xff, 0xaa, 0xbb, 0xcc}}}));
    g_list_free_full(pictures, g_object_unref);
}

TEST(IconPixmapsTest, OpaquePicturesOfPaddedRowsLoseThePadding) {
    // One RGB pixel per row: three bytes, padded to four in the pixbuf.
    GList* pictures = g_list_append(nullptr, Picture(1, 2, false, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    // The padding must really exist, or the test would not show that it is dropped.
    ASSERT_GT(gdk_pixbuf_get_rowstride(GDK_PIXBUF(pictures->data)), 3);
    // Each pixel of a picture without alpha gets alpha 0xff: 01 02 03 becomes ff 01 02 03, and the
    // pad byte is gone.
    EXPECT_EQ(Pixmaps(pictures), (std::vector<TPixmap>{{1, 2, {0xff, 0x01, 0x02, 0x03, 0xff, 0x04, 0x05, 0x06}}}));
    g_list_free_full(pictures, g_object_unref);
}

TEST(IconPixmapsTest, EverySizeInItsOrder) {
    GList* pictures = nullptr;
    // The sizes are given out of order, so the checks below show that pixmaps keep the list's
    // order.
    for (int size : {64, 16, 32})
        pictures = g_list_append(pictures, Picture(size, size, true, std::vector<guint8>(size * size * 4, 0x80)));
    std::vector<TPixmap> pixmaps = Pixmaps(pictures);
    ASSERT_EQ(pixmaps.size(), 3u);
    for (std::size_t index = 0; index < pixmaps.size(); ++index) {
        const int size = gdk_pixbuf_get_width(GDK_PIXBUF(g_list_nth_data(pictures, index)));
        EXPECT_EQ(pixmaps[index].Width, size);
        EXPECT_EQ(pixmaps[index].Height, size);
        // Each pixel takes four bytes, so a 16 by 16 picture gives 1024.
        EXPECT_EQ(pixmaps[index].Bytes.size(), static_cast<std::size_t>(size * size * 4));
    }
    // An empty list gives an empty array.
    EXPECT_TRUE(Pixmaps(nullptr).empty());
    // g_list_free_full releases each pixbuf that Picture created.
    g_list_free_full(pictures, g_object_unref);
}

}  // namespace
}  // namespace quorvel
