"""The single-instance guard when things go wrong around it: a running
client that does not answer, an unsafe runtime folder, a block deleted by a
clean-up. Real windows under Xvfb."""
import fcntl
import glob
import os
import signal
import socket
import struct
import unittest

from xsession import GUARD_NAME, Client, XSession, exit_code, stop, wait_until

GREEN = "<html><body style='background:#00ff00'></body></html>"


class GuardTestCase(unittest.TestCase):
    def setUp(self):
        self.session = XSession()
        self.addCleanup(self.session.close)
        self.client = Client(self.session, page=GREEN)
        self.block = os.path.join(self.session.runtime, GUARD_NAME)

    def error_log(self):
        text = ""
        for name in glob.glob(os.path.join(self.client.folder, "quorvel.Log", "ERR-*.log")):
            with open(name, encoding="utf-8") as log:
                text += log.read()
        return text

    def assert_start_fails_saying(self, process, words, close_box=True):
        """The start shows an error box, ends with exit code 1 once it is
        closed, and has said why on standard error and in the error log."""
        box = wait_until(self.session.error_box, "the error box")
        if close_box:
            self.session.run(["xdotool", "windowactivate", "--sync", box, "key", "Return"], check=True)
        else:
            process.send_signal(signal.SIGTERM)
        self.assertEqual(exit_code(process), 1)
        self.assertIn(words, process.stderr.read().decode())
        self.assertIn(words, self.error_log())

    def quorvel_windows(self):
        return [w for w in self.session.managed_windows()
                if "Quorvel" in self.session.run(["xprop", "-id", str(w), "WM_NAME"])]


class NoAnswerTest(GuardTestCase):
    NO_ANSWER = "the running Quorvel does not answer"

    def test_a_stopped_client_gets_a_later_start_to_give_up_and_say_so(self):
        first, window = self.client.start_first()
        first.send_signal(signal.SIGSTOP)
        self.addCleanup(first.send_signal, signal.SIGCONT)
        self.assert_start_fails_saying(self.client.start(), self.NO_ANSWER)
        first.send_signal(signal.SIGCONT)
        self.assertIsNone(first.poll())

    def test_a_socket_that_takes_the_message_and_never_answers(self):
        handle = 4242
        with open(self.block, "wb") as block:
            block.write(struct.pack("<I", handle) + bytes(124))
        holder = open(self.block, "rb")
        self.addCleanup(holder.close)
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(silent.close)
        silent.bind(os.path.join(self.session.runtime, f"quorvel-window-{handle}"))
        silent.listen(16)
        self.assert_start_fails_saying(self.client.start(), self.NO_ANSWER)

    def test_without_a_display_the_start_still_ends_and_says_so(self):
        first, window = self.client.start_first()
        first.send_signal(signal.SIGSTOP)
        self.addCleanup(first.send_signal, signal.SIGCONT)
        later = self.client.start(DISPLAY="")
        self.assertEqual(exit_code(later), 1)
        self.assertIn(self.NO_ANSWER, later.stderr.read().decode())


class UnsafeRuntimeFolderTest(GuardTestCase):
    def test_an_unsafe_runtime_folder_is_refused_with_the_reason(self):
        runtime, root = self.session.runtime, self.session.root
        os.symlink(runtime, os.path.join(root, "run-link"))
        os.symlink(os.path.join(root, "elsewhere"), os.path.join(root, "dangling"))
        cases = [
            # (what, how to spoil it, extra environment, the reason given)
            ("mode 0755", lambda: os.chmod(runtime, 0o755), {}, "is open to other users (mode 0755"),
            ("missing", lambda: None, {"XDG_RUNTIME_DIR": os.path.join(root, "none")}, "does not exist"),
            ("a link", lambda: None, {"XDG_RUNTIME_DIR": os.path.join(root, "run-link")}, "is a symbolic link"),
            ("relative", lambda: None, {"XDG_RUNTIME_DIR": "run", "TMPDIR": root}, "not an absolute path"),
            ("block is a link", lambda: os.symlink(os.path.join(root, "dangling"), self.block), {},
             "is a symbolic link, not a regular file"),
            ("block is a folder", lambda: os.mkdir(self.block), {}, "is a folder, not a regular file"),
        ]
        for what, spoil, env, reason in cases:
            with self.subTest(what):
                spoil()
                try:
                    self.assert_start_fails_saying(self.client.start(**env), reason)
                    self.assertEqual(self.quorvel_windows(), [])
                finally:
                    os.chmod(runtime, 0o700)
                    if os.path.isdir(self.block) and not os.path.islink(self.block):
                        os.rmdir(self.block)
                    elif os.path.lexists(self.block):
                        os.remove(self.block)

    def test_the_error_box_ends_at_logout(self):
        os.chmod(self.session.runtime, 0o755)
        self.assert_start_fails_saying(self.client.start(), "is open to other users", close_box=False)


class LostBlockTest(GuardTestCase):
    def block_held_with(self, window):
        """Whether the block at the path is locked and names window."""
        try:
            fd = os.open(self.block, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW)
        except OSError:
            return False
        try:
            fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
            fcntl.flock(fd, fcntl.LOCK_UN)
            return False
        except BlockingIOError:
            return self.client.guard_window() == window
        finally:
            os.close(fd)

    def test_a_deleted_or_replaced_block_never_gives_a_second_window(self):
        first, window = self.client.start_first()
        own_socket = os.path.join(self.session.runtime, f"quorvel-window-{window}")

        def replace():
            with open(self.block + ".new", "wb") as other:
                other.write(bytes(128))
            os.replace(self.block + ".new", self.block)
        cases = [
            ("deleted", lambda: os.remove(self.block)),
            ("replaced", replace),
            ("deleted with the window's socket", lambda: (os.remove(self.block), os.remove(own_socket))),
        ]
        for what, lose in cases:
            with self.subTest(what):
                lose()
                # At once, most likely before the client has made it again.
                at_once = self.client.start()
                self.assertEqual(exit_code(at_once), 0, at_once.stderr.read())
                wait_until(lambda: self.block_held_with(window), "the block made again")
                wait_until(lambda: os.path.exists(own_socket), "the window's socket made again")
                self.session.run(["xdotool", "windowminimize", "--sync", str(window)], check=True)
                later = self.client.start()
                self.assertEqual(exit_code(later), 0, later.stderr.read())
                wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.session.atoms(window, "_NET_WM_STATE"),
                           "the window restored by the later start")
                self.assertEqual(self.quorvel_windows(), [window])
                self.assertIsNone(first.poll())
        stop(first)


if __name__ == "__main__":
    unittest.main()
