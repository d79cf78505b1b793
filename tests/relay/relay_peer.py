#!/usr/bin/env python3
"""A back-end peer for the relay tests, independent of the client's code.

Prints "PORT <n>" once it listens, "ACCEPT" for every connection, and for
every request it has read
"REQUEST <hex of the raw bytes>" and, with --key, "PLAIN <hex>" of the
decrypted payload (zero fill kept). Only then does it act on --mode, so the
lines are out before the client sees any reply.
"""
import argparse
import base64
import socket
import sys
import threading
import time


def cipher(key: bytes):
    # Imported on demand: the import is slow, and raw-body peers need none.
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    return Cipher(algorithms.AES(key_block(key)), modes.ECB())


def key_block(key: bytes) -> bytes:
    fill = 16 - len(key) % 16
    return (key + bytes([fill]) * 16)[:16]


def encrypt(plain: bytes, key: bytes) -> bytes:
    plain += b"\0" * (-len(plain) % 16)
    encryptor = cipher(key).encryptor()
    text = base64.b64encode(encryptor.update(plain) + encryptor.finalize())
    return b"\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def decrypt(text: bytes, key: bytes) -> bytes:
    decryptor = cipher(key).decryptor()
    return decryptor.update(base64.b64decode(text)) + decryptor.finalize()


def read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body, body


def status_reply(code, body, extra=b""):
    return b"HTTP/1.1 %d X\r\n%sContent-Length: %d\r\n\r\n" % (code, extra, len(body)) + body


def answer(connection, mode, body):
    if mode == "length":
        connection.sendall(status_reply(200, body))
    elif mode == "continue":
        connection.sendall(b"HTTP/1.1 100 Continue\r\n\r\n" + status_reply(200, body))
    elif mode == "chunked":
        pieces = [body[i:i + 7] for i in range(0, len(body), 7)] + [b""]
        connection.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in pieces))
    elif mode == "close":
        connection.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body)
    elif mode == "status500":
        connection.sendall(status_reply(500, b"failed"))
    elif mode == "zero":
        connection.sendall(b"HTTP/1.1 000 Zero\r\nContent-Length: 0\r\n\r\n")
    elif mode == "huge":
        size = 64 * 1024 * 1024 + 1
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
        block = b"A" * 65536
        while size > 0:
            connection.sendall(block[:size])
            size -= len(block)
    elif mode == "dribble":
        # Status 200 at once, then the body a byte at a time, four a second.
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body))
        for i in range(len(body)):
            time.sleep(0.25)
            connection.sendall(body[i:i + 1])
    elif mode == "silent":
        while connection.recv(65536):
            pass
    # "hangup": close without a word


def serve(connection, options, key, output, lock):
    with connection:
        try:
            while True:
                request = read_request(connection)
                if request is None:
                    return
                raw, payload = request
                with lock:
                    output.write("REQUEST %s\n" % raw.hex())
                    if key is not None:
                        output.write("PLAIN %s\n" % decrypt(payload, key).hex())
                    output.flush()
                body = bytes.fromhex(options.reply)
                answer(connection, options.mode, encrypt(body, key) if key is not None else body)
                if options.mode != "length":
                    return
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="length")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--key", help="relay key text; without it bodies are raw")
    parser.add_argument("--reply", default="", help="reply plain text in hex")
    options = parser.parse_args()
    key = options.key.encode("latin-1") if options.key is not None else None
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((options.bind, options.port))
    listener.listen(16)
    lock = threading.Lock()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        with lock:
            print("ACCEPT", flush=True)
        threading.Thread(target=serve, args=(connection, options, key, sys.stdout, lock), daemon=True).start()


if __name__ == "__main__":
    main()
