#!/usr/bin/env python3
"""A scripted TLS device on 127.0.0.1 for the Windows tests, over the system's OpenSSL.

  tls_device.py CERT KEY REPLY [--no-close-notify] [--trickle BYTES --pause MS] [--raw FILE]

It prints "PORT n" once it listens, takes one connection, completes the handshake (TLS 1.2 at
most: Wine's SChannel has no TLS 1.3), writes the request it received to the file "received",
sends the bytes of the file REPLY as one record (in parts of BYTES with a pause of MS after
each, with --trickle), then the bytes of FILE as they are (outside TLS), and ends the
connection with TLS's close_notify or, with --no-close-notify, with a plain TCP close. Whether
the client ended with its close_notify goes to the file "client_close_notify" (yes or no).
"""
import argparse
import socket
import ssl
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("reply")
    parser.add_argument("--no-close-notify", action="store_true")
    parser.add_argument("--trickle", type=int, default=0)
    parser.add_argument("--pause", type=int, default=0)
    parser.add_argument("--raw")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT", listener.getsockname()[1], flush=True)
    listener.settimeout(60)
    connection, _ = listener.accept()
    connection.settimeout(30)
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)

    def flush():
        data = outgoing.read()
        if data:
            connection.sendall(data)

    def feed():
        data = connection.recv(65536)
        if not data:
            raise EOFError
        incoming.write(data)

    try:
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                flush()
                feed()
        flush()
        request = b""
        while b"\r\n\r\n" not in request:
            try:
                request += tls.read(65536)
            except ssl.SSLWantReadError:
                flush()
                feed()
        with open("received", "wb") as received:
            received.write(request)
        with open(args.reply, "rb") as reply:
            tls.write(reply.read())
        record = outgoing.read()
        step = args.trickle or len(record)
        for at in range(0, len(record), step):
            connection.sendall(record[at : at + step])
            if args.trickle:
                time.sleep(args.pause / 1000)
        if args.raw:
            with open(args.raw, "rb") as raw:
                connection.sendall(raw.read())
        if not args.no_close_notify:
            try:
                tls.unwrap()
            except ssl.SSLWantReadError:
                pass
            flush()
        try:
            connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass  # the client has gone already; what it sent last may still be read
        # Then whatever the client sends last: its close_notify, or a plain close.
        client_close_notify = False
        while not client_close_notify:
            data = connection.recv(65536)
            if not data:
                break
            incoming.write(data)
            try:
                if args.no_close_notify:
                    # A read after the client's close_notify gives nothing.
                    client_close_notify = tls.read(65536) == b""
                else:
                    tls.unwrap()
                    client_close_notify = True
            except ssl.SSLZeroReturnError:
                client_close_notify = True
            except ssl.SSLWantReadError:
                pass
        with open("client_close_notify", "w", encoding="ascii") as said:
            said.write("yes" if client_close_notify else "no")
    except (EOFError, OSError, ssl.SSLError):
        pass
    connection.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
