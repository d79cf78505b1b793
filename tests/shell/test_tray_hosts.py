"""The tray icon on StatusNotifierItem hosts that we did not write:
xfce4-panel 4.18 (which hosts XEmbed icons as well) and
status-notifier-watcher with gtk-sni-tray-standalone, under Xvfb."""
import contextlib
import re
import unittest

import trayhosts
from xsession import Client, XSession, exit_code, stop, wait_until

GREEN = "<html><body style='background:#00ff00'></body></html>"
# A host, and the name of the window it draws its icons in.
HOSTS = {
    "xfce4-panel": (trayhosts.start_xfce4_panel, "xfce4-panel"),
    "status-notifier-watcher": (trayhosts.start_sni_tray, "gtk-sni-tray-standalone"),
}


class TrayHostTest(unittest.TestCase):
    @contextlib.contextmanager
    def host_session(self, host):
        """A fresh session for the host, in which the client is not yet
        started."""
        self.start_host, self.bar_name = HOSTS[host]
        self.session = XSession(tray=False)
        try:
            self.client = Client(self.session, page=GREEN)
            yield
        finally:
            self.session.close()

    def bar(self):
        return wait_until(lambda: trayhosts.host_window(self.session, self.bar_name), "the host's bar")

    def xembed_icons(self, window):
        return [w for w in self.session.windows_named("Quorvel") if w[0] != window and self.session.is_viewable(w[0])]

    def test_the_item_on_the_bus_and_exactly_one_icon(self):
        for host in HOSTS:
            with self.subTest(host=host), self.host_session(host):
                self.start_host(self.session)
                process, window = self.client.start_first()
                bar = self.bar()
                trayhosts.the_icon(self.session, bar)
                service = wait_until(lambda: trayhosts.registered_items(self.session), "the item registered")
                self.assertEqual(len(service), 1)
                prop = lambda name: trayhosts.item_property(self.session, service[0], name)
                self.assertEqual(prop("Id"), "<'quorvel'>")
                self.assertEqual(prop("Category"), "<'ApplicationStatus'>")
                self.assertEqual(prop("Title"), "<'Quorvel'>")
                self.assertIn("'Quorvel'", prop("ToolTip"))
                self.assertEqual(prop("IconName"), "<'quorvel'>")
                self.assertEqual(prop("ItemIsMenu"), "<false>")
                sizes = re.findall(r"\((\d+), (\d+), \[", prop("IconPixmap"))
                self.assertEqual(sorted(int(w) for w, h in sizes if w == h), [16, 24, 32, 48, 64])
                # xfce4-panel would show an XEmbed icon too: the item stands alone.
                self.assertEqual(self.xembed_icons(window), [])
                self.assertEqual(len(trayhosts.icons_on(self.session, bar)), 1)
                # A host that draws no menu of its own asks the item to open one.
                before = trayhosts.top_windows(self.session)
                trayhosts.gdbus_call(self.session, service[0], "/StatusNotifierItem",
                                     "org.kde.StatusNotifierItem.ContextMenu", "10", "10")
                trayhosts.popup_after(self.session, before)
                stop(process)

    def test_left_click_hides_and_shows_the_window(self):
        for host in HOSTS:
            with self.subTest(host=host), self.host_session(host):
                self.start_host(self.session)
                process, window = self.client.start_first()
                icon = trayhosts.the_icon(self.session, self.bar())
                self.session.click(*icon)
                wait_until(lambda: not self.session.is_viewable(window), "a click to hide")
                self.session.click(*icon)
                wait_until(lambda: self.session.is_viewable(window), "a click to show")
                wait_until(lambda: self.session.active_window() == str(window), "the shown window active")
                stop(process)

    def test_exit_entry_ends_the_program_with_exit_code_0(self):
        for host in HOSTS:
            with self.subTest(host=host), self.host_session(host):
                self.start_host(self.session)
                process, window = self.client.start_first()
                icon = trayhosts.the_icon(self.session, self.bar())
                before = trayhosts.top_windows(self.session)
                self.session.click(*icon, button=3)
                self.session.click(*trayhosts.popup_after(self.session, before))
                self.assertEqual(exit_code(process), 0)

    def test_a_watcher_that_comes_later_or_again_gets_the_icon(self):
        for host in HOSTS:
            with self.subTest(host=host), self.host_session(host):
                process, window = self.client.start_first()
                host_processes = self.start_host(self.session)
                icon = trayhosts.the_icon(self.session, self.bar())
                for ended in host_processes if isinstance(host_processes, tuple) else (host_processes,):
                    stop(ended)
                wait_until(lambda: not trayhosts.bus_has_owner(self.session, trayhosts.WATCHER), "the watcher gone")
                self.start_host(self.session)
                icon = trayhosts.the_icon(self.session, self.bar())
                self.session.click(*icon)
                wait_until(lambda: not self.session.is_viewable(window), "a click to hide")
                stop(process)

    def test_a_watcher_without_a_host_leaves_the_xembed_icon(self):
        session = XSession()  # with tint2, an XEmbed tray
        self.addCleanup(session.close)
        session.spawn(["status-notifier-watcher"])
        wait_until(lambda: trayhosts.bus_has_owner(session, trayhosts.WATCHER), "the status notifier watcher")
        client = Client(session, page=GREEN)
        process, window = client.start_first()
        icon = client.tray_icon(window)
        wait_until(lambda: trayhosts.registered_items(session), "the item registered all the same")
        session.click(*icon)
        wait_until(lambda: not session.is_viewable(window), "a click on the XEmbed icon to hide")
        # A host comes: the item shows there instead.
        session.spawn(["gtk-sni-tray-standalone", "--top", "--beginning"])  # tint2 is at the bottom
        bar = wait_until(lambda: trayhosts.host_window(session, "gtk-sni-tray-standalone"), "the host's bar")
        trayhosts.the_icon(session, bar)
        wait_until(lambda: not [w for w in session.windows_named("Quorvel")
                                if w[0] != window and session.is_viewable(w[0])], "the XEmbed icon gone")


if __name__ == "__main__":
    unittest.main()
