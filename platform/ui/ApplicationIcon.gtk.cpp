/*
 * Loads every picture under a resource folder compiled into the executable. It keeps them, largest
 * first, in a list that lives as long as the TApplicationIcons object, and the back-end helper
 * hands out that list pointer itself.
 */
#include "platform/ui/ApplicationIcon.h"

#include <gio/gio.h>

#include <string>

#include "platform/ui/ApplicationIconNative.gtk.h"

namespace quorvel {
namespace {

constexpr const char* IconFolder = "/quorvel/MAINICON";

GList* LoadPictures() {
    GList* icons = nullptr;
    // Null when the folder is missing; the loop then adds nothing and the list stays empty (null).
    gchar** names = g_resources_enumerate_children(IconFolder, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    for (gchar** name = names; name && *name; ++name) {
        std::string path = std::string(IconFolder) + "/" + *name;
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) icons = g_list_prepend(icons, icon);
    }
    g_strfreev(names);
    // Comparing as b - a sorts widths 16, 48 and 32 into 48, 32, 16.
    return g_list_sort(icons, [](gconstpointer a, gconstpointer b) {
        return gdk_pixbuf_get_width(GDK_PIXBUF(b)) - gdk_pixbuf_get_width(GDK_PIXBUF(a));
    });
}

}  // namespace

struct TApplicationIcons::TImpl {
    TImpl() : Pictures(LoadPictures()) {}
    ~TImpl() { g_list_free_full(Pictures, g_object_unref); }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    GList* Pictures;
};

TApplicationIcons::TApplicationIcons() : FImpl(std::make_unique<TImpl>()) {}

TApplicationIcons::~TApplicationIcons() = default;

GList* TApplicationIconsNative::Pictures(const TApplicationIcons& icons) { return icons.FImpl->Pictures; }

}  // namespace quorvel
