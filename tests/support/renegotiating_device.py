#!/usr/bin/env python3
"""A TLS 1.2 device on 127.0.0.1 that asks for a new handshake, for the Windows tests.

  renegotiating_device.py CERT KEY BEFORE

It runs the system's `openssl s_server` (Python's ssl cannot start a renegotiation), prints
"PORT n" once it listens, takes one connection, waits for the whole request, sends the bytes of
the file BEFORE (an empty file: none), then asks the client for a new handshake (the server's
"r" command on its standard input). Each piece goes to the server on its own: the next one is
written only once the server has read the last, so that the command is never read as data.
The server's own output goes to the file "server.log"; ended by SIGTERM, the device ends the
server too.
"""
import argparse
import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import termios
import time


def wait_read(pipe, deadline):
    """Waits until the server has read everything written to its standard input."""
    while time.monotonic() < deadline:
        pending = struct.unpack("i", fcntl.ioctl(pipe.fileno(), termios.FIONREAD, b"\0\0\0\0"))[0]
        if pending == 0:
            return
        time.sleep(0.01)
    sys.exit("the server did not read its input")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("before")
    args = parser.parse_args()
    with open(args.before, "rb") as before_file:
        before = before_file.read()
    # The server takes the certificate and the chain after it apart.
    with open(args.cert) as cert_file:
        certificates = re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----\n",
                                  cert_file.read(), re.S)
    with open("server-cert.pem", "w") as leaf_file:
        leaf_file.write(certificates[0])
    with open("server-chain.pem", "w") as chain_file:
        chain_file.write("".join(certificates[1:]))

    server = subprocess.Popen(
        ["openssl", "s_server", "-tls1_2", "-cert", "server-cert.pem", "-cert_chain", "server-chain.pem",
         "-key", args.key, "-accept", "127.0.0.1:0", "-naccept", "1"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0)
    # Ended by the test (a client that hangs), the device ends its server with it.
    def end(signum, frame):
        server.kill()
        sys.exit(1)

    signal.signal(signal.SIGTERM, end)
    deadline = time.monotonic() + 60
    output = b""
    with open("server.log", "wb") as log:
        def read_until(pattern):
            nonlocal output
            while not re.search(pattern, output):
                chunk = os.read(server.stdout.fileno(), 4096)
                if not chunk:
                    sys.exit("the server ended: " + output.decode("latin-1"))
                output += chunk
                log.write(chunk)
                log.flush()
            return re.search(pattern, output)

        port = read_until(rb"ACCEPT 127\.0\.0\.1:(\d+)\n").group(1).decode()
        print("PORT", port, flush=True)
        read_until(rb"\r\n\r\n")
        if before:
            server.stdin.write(before)
            wait_read(server.stdin, deadline)
        server.stdin.write(b"r\n")
        wait_read(server.stdin, deadline)
        # The server ends with the connection (-naccept 1).
        while True:
            chunk = os.read(server.stdout.fileno(), 4096)
            if not chunk:
                break
            log.write(chunk)
    server.wait(timeout=max(1, deadline - time.monotonic()))


if __name__ == "__main__":
    main()
