#!/usr/bin/python3
"""A stand-in SSH daemon greeting: listens on 127.0.0.1:22 and sends the
banner given (with escapes such as \\r\\n) to every connection.
Usage: banner_server.py BANNER"""
import socket
import sys


def main():
    banner = sys.argv[1].encode().decode("unicode_escape").encode("latin-1")
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 22))
    sock.listen(16)
    while True:
        conn, _ = sock.accept()
        with conn:
            conn.sendall(banner)


if __name__ == "__main__":
    main()
