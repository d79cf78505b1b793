#!/usr/bin/env python3
"""Runs a Windows test under Wine and starts its peers as Linux processes.

Usage: peer_host.py COMMAND... The command runs with QUORVEL_PEER_HOST set to
a loopback port. A connection to it sends one line, the peer's arguments in
hex, each followed by a space, and gets back the peer's standard output. When the
test shuts down its sending side (or goes), the peer gets SIGTERM, and the
connection closes once the peer's output has ended. Wine shares the loopback
network with Linux, so the peers are reached as on Linux.
"""
import os
import socket
import subprocess
import sys
import threading


def read_line(connection):
    line = b""
    while not line.endswith(b"\n"):
        chunk = connection.recv(4096)
        if not chunk:
            return None
        line += chunk
    return line


def serve(connection):
    with connection:
        line = read_line(connection)
        if line is None:
            return
        # Each argument ends in a space, so empty ones stay.
        arguments = [bytes.fromhex(argument).decode() for argument in line.decode().split(" ")[:-1]]
        try:
            peer = subprocess.Popen(arguments, stdout=subprocess.PIPE)
        except OSError as error:
            connection.sendall(b"cannot start: %s\n" % str(error).encode())
            return

        def stop_when_asked():
            try:
                while connection.recv(4096):
                    pass
            except OSError:
                pass
            peer.terminate()

        threading.Thread(target=stop_when_asked, daemon=True).start()
        try:
            for chunk in iter(lambda: peer.stdout.read1(65536), b""):
                connection.sendall(chunk)
        except OSError:
            peer.terminate()
        peer.wait()


def main():
    listener = socket.create_server(("127.0.0.1", 0))

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=serve, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    environment = dict(os.environ, QUORVEL_PEER_HOST=str(listener.getsockname()[1]))
    sys.exit(subprocess.run(sys.argv[1:], env=environment).returncode)


if __name__ == "__main__":
    main()
