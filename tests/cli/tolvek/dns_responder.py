#!/usr/bin/python3
"""A DNS server for the diagnostic program's probes: it answers every query
with "no such name" after a delay, over UDP and (unless --no-tcp) TCP.
Usage: dns_responder.py ADDRESS DELAY_SECONDS [--no-tcp]"""
import socket
import struct
import sys
import threading
import time


def reply(query):
    if len(query) < 12:
        return None
    ident = query[:2]
    # QR, opcode 0, RD copied, RA, RCODE 3; the question copied back.
    flags = 0x8083 | (struct.unpack(">H", query[2:4])[0] & 0x0100)
    return ident + struct.pack(">HHHHH", flags, 1, 0, 0, 0) + query[12:]


def serve_udp(sock, delay):
    while True:
        data, peer = sock.recvfrom(4096)
        answer = reply(data)
        if answer is None:
            continue
        time.sleep(delay)
        sock.sendto(answer, peer)


def serve_tcp_client(conn, delay):
    with conn:
        head = conn.recv(2)
        if len(head) < 2:
            return
        length = struct.unpack(">H", head)[0]
        data = b""
        while len(data) < length:
            chunk = conn.recv(length - len(data))
            if not chunk:
                return
            data += chunk
        answer = reply(data)
        if answer is None:
            return
        time.sleep(delay)
        conn.sendall(struct.pack(">H", len(answer)) + answer)


def serve_tcp(sock, delay):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=serve_tcp_client, args=(conn, delay), daemon=True).start()


def main():
    address, delay = sys.argv[1], float(sys.argv[2])
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((address, 53))
    if "--no-tcp" not in sys.argv:
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        tcp.bind((address, 53))
        tcp.listen(16)
        threading.Thread(target=serve_tcp, args=(tcp, delay), daemon=True).start()
    serve_udp(udp, delay)


if __name__ == "__main__":
    main()
