#include "platform/tray/TrayIcon.h"

#include <gtk/gtk.h>

#include "platform/tray/PopupMenu.gtk.h"
#include "platform/tray/StatusNotifierItem.gdbus.h"
#include "platform/tray/XEmbedIcon.gtk.h"
#include "platform/ui/ApplicationIconNative.gtk.h"

namespace quorvel {

// The XEmbed icon stands in whenever no watcher holds the item, so that
// exactly one icon shows where a host (like xfce4-panel) draws both kinds.
struct TTrayIcon::TImpl {
    TImpl(const std::string& hint, GList* icons, TAction onClick)
        : XEmbed(hint, icons ? GDK_PIXBUF(icons->data) : nullptr, onClick, Menu),
          Item(hint, icons, Entries,
               {onClick, [this] { Menu.PopupAtPointer(); }, [this](bool hosted) { XEmbed.SetVisible(!hosted); }}) {
        if (!Item.OnBus()) XEmbed.SetVisible(true);
    }

    TTrayMenuItems Entries;
    TPopupMenu Menu;
    TXEmbedIcon XEmbed;
    TStatusNotifierItem Item;
};

TTrayIcon::TTrayIcon(const std::string& hint, const TApplicationIcons& icons, TAction onClick)
    : FImpl(std::make_unique<TImpl>(hint, TApplicationIconsNative::Pictures(icons), std::move(onClick))) {}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::AddMenuItem(const std::string& caption, TAction onClick) {
    const TTrayMenuItem& entry = FImpl->Entries.emplace_back(TTrayMenuItem{caption, std::move(onClick)});
    FImpl->Menu.Add(entry);
    FImpl->Item.MenuChanged();
}

}  // namespace quorvel
