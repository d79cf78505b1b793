"""Tray hosts that we did not write, started in an XSession(tray=False).

xfce4-panel 4.18 with its status tray plugin hosts both XEmbed icons and
StatusNotifierItems (it is its own org.kde.StatusNotifierWatcher);
status-notifier-watcher with gtk-sni-tray-standalone hosts only the latter.
A host draws its items inside its own window, so an icon is found as the
non-background part of that window.
"""
import os
import re
import subprocess

from xsession import wait_until

WATCHER = "org.kde.StatusNotifierWatcher"
# One bottom panel holding one status tray; xfce4-panel reads its settings
# through xfconfd, which starts on the session bus and reads this file.
XFCE_PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=800;y=985"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def start_xfce4_panel(session):
    folder = os.path.join(session.env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "xfce4-panel.xml"), "w") as out:
        out.write(XFCE_PANEL_CONFIG)
    panel = session.spawn(["xfce4-panel", "--disable-wm-check"])
    wait_until(lambda: bus_has_owner(session, WATCHER), "xfce4-panel's status notifier watcher")
    return panel


def start_sni_tray(session):
    """status-notifier-watcher, then the standalone tray as its host."""
    watcher = session.spawn(["status-notifier-watcher"])
    wait_until(lambda: bus_has_owner(session, WATCHER), "the status notifier watcher")
    tray = session.spawn(["gtk-sni-tray-standalone", "--bottom", "--beginning"])
    wait_until(lambda: session.windows_named("gtk-sni-tray-standalone"), "the standalone tray")
    return watcher, tray


def bus_has_owner(session, name):
    reply = session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                         "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                         name])
    return "true" in reply


def host_window(session, name):
    """(x, y, width, height) of the host's bar on screen."""
    bars = [w for w in session.windows_named(name) if w[1] > 100 and session.is_viewable(w[0])]
    return (bars[0][3], bars[0][4], bars[0][1], bars[0][2]) if bars else None


def icons_on(session, area):
    """The application icons drawn in a screen area, as (x, y) middles: runs
    of columns holding the icon's blue, which no host's background has."""
    x, y, width, height = area
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                         env=session.env, capture_output=True, timeout=60).stdout
    if len(raw) != width * height * 3:
        return []
    rows_of = {}
    for index in range(width * height):
        red, blue = raw[3 * index], raw[3 * index + 2]
        if blue > 120 and blue > red + 80:
            rows_of.setdefault(index % width, []).append(index // width)
    icons, run = [], []
    for column in range(width + 1):
        if column in rows_of:
            run.append(column)
        elif run:
            rows = [row for c in run for row in rows_of[c]]
            icons.append((x + (run[0] + run[-1]) // 2, y + (min(rows) + max(rows)) // 2))
            run = []
    return icons


def the_icon(session, area):
    """Middle of the one icon in the area, once the host has stopped
    placing it."""
    readings = []

    def settled():
        readings.append(icons_on(session, area))
        recent = readings[-3:]
        return recent[0] if len(recent) == 3 and len(recent[0]) == 1 and recent.count(recent[0]) == 3 else None
    return wait_until(settled, "one icon in its place")[0]


def gdbus_call(session, destination, path, method, *arguments):
    return session.run(["gdbus", "call", "--session", "--dest", destination, "--object-path", path,
                        "--method", method, *arguments])


def registered_items(session):
    """The bus names of the items that the watcher holds (some watchers
    keep "name/path", others the bare name)."""
    reply = gdbus_call(session, WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                       WATCHER, "RegisteredStatusNotifierItems")
    return [entry.split("/")[0] for entry in re.findall(r"'([^']*)'", reply)]


def item_property(session, service, name):
    """A property of the item as gdbus prints it, e.g. "<'quorvel'>"."""
    reply = gdbus_call(session, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                       "org.kde.StatusNotifierItem", name)
    return reply.strip()[1:-2]


def top_windows(session):
    """(id, width, height, x, y) of every window right below the root."""
    listing = session.run(["xwininfo", "-root", "-children"])
    return [(int(m[1], 16), int(m[2]), int(m[3]), int(m[4]), int(m[5]))
            for m in re.finditer(r"(0x[0-9a-f]+) .*? (\d+)x(\d+)[+-]-?\d+[+-]-?\d+ +\+(-?\d+)\+(-?\d+)", listing)]


def popup_after(session, before):
    """Middle of a menu that came on screen since the windows before."""
    def popup():
        known = {w[0] for w in before}
        menus = [w for w in top_windows(session)
                 if w[0] not in known and 10 < w[1] < 600 and 10 < w[2] < 600 and session.is_viewable(w[0])]
        return menus[0] if menus else None
    _, width, height, x, y = wait_until(popup, "the tray menu")
    return x + width // 2, y + height // 2
