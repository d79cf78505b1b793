#!/usr/bin/env python3
"""One HTTP request for the serve tests, independent of the program's code.

Usage: http_fetch.py PORT METHOD PATH [BODY_HEX]. Sends the path as it is
(no folding of "..") to 127.0.0.1:PORT and, once the answer is in, prints in
one write "FETCHED <port>", then "STATUS <hex>", "TYPE <hex>" (the
Content-Type) and "BODY <hex>", or "STATUS" with nothing when no answer
came: the caller stops it as soon as it has read the first line.
"""
import http.client
import sys


def main():
    port, method, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    body = bytes.fromhex(sys.argv[4]) if len(sys.argv) > 4 else None
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        connection.request(method, path, body=body, headers={"Content-Type": "text/plain; charset=UTF-8"} if body else {})
        response = connection.getresponse()
        content = response.read()
    except OSError:
        lines = ["STATUS "]
    else:
        lines = ["STATUS " + str(response.status).encode().hex(),
                 "TYPE " + (response.getheader("Content-Type") or "").encode().hex(),
                 "BODY " + content.hex()]
    sys.stdout.write("".join(line + "\n" for line in ["FETCHED %d" % port] + lines))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
