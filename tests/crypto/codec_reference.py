#!/usr/bin/env python3
"""Independent reference for the string cipher codec, on python3-cryptography.

Reads one case per line from standard input and writes one answer per line:
  E <bits> <b64|hex> <key hex> <data hex>    ->  hex of the cipher text
  D <bits> <b64|hex> <key hex> <text hex>    ->  hex of the decrypted bytes,
                                                 or "ERROR <message>"
Empty hex fields are written as "-".
"""
import base64
import string
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

ALPHABET = set((string.ascii_uppercase + string.ascii_lowercase + string.digits + "+/").encode())
HEX_DIGITS = set(b"0123456789abcdefABCDEF")


def key_block(key: bytes, bits: int) -> bytes:
    size = bits // 8
    fill = 16 - len(key) % 16 if bits == 128 else 0
    return (key + bytes([fill]) * size)[:size]


def ecb(key: bytes, data: bytes, encrypt: bool) -> bytes:
    cipher = Cipher(algorithms.AES(key), modes.ECB())
    worker = cipher.encryptor() if encrypt else cipher.decryptor()
    return worker.update(data) + worker.finalize()


def to_base64(data: bytes) -> bytes:
    text = base64.b64encode(data)
    lines = [text[i:i + 76] for i in range(0, len(text), 76)]
    # A full line gets CR LF unless its last group is completed with "=".
    return b"".join(line + b"\r\n" if len(line) == 76 and not line.endswith(b"=") else line for line in lines)


def from_base64(text: bytes) -> bytes:
    kept = bytes(c for c in text if c in ALPHABET)
    if len(kept) % 4 == 1:
        kept = kept[:-1]
    return base64.b64decode(kept + b"=" * (-len(kept) % 4))


def from_hex(text: bytes) -> bytes:
    result = bytearray(len(text) // 2)
    for i in range(len(result)):
        pair = text[2 * i:2 * i + 2]
        if not all(c in HEX_DIGITS for c in pair):
            break
        result[i] = int(pair, 16)
    return bytes(result)


def answer(line: str) -> str:
    op, bits, form, key_hex, data_hex = line.split()
    key = key_block(bytes.fromhex(key_hex.strip("-")), int(bits))
    data = bytes.fromhex(data_hex.strip("-"))
    if op == "E":
        cipher = ecb(key, data + b"\0" * (-len(data) % 16), True)
        text = to_base64(cipher) if form == "b64" else cipher.hex().upper().encode()
        return text.hex().upper() or "-"
    cipher = from_base64(data) if form == "b64" else from_hex(data)
    if len(cipher) % 16:
        return "ERROR Invalid buffer size for decryption"
    return ecb(key, cipher, False).hex().upper() or "-"


for case in sys.stdin:
    if case.strip():
        print(answer(case))
