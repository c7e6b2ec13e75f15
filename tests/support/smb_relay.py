#!/usr/bin/env python3
"""A relay between SMB clients and one SMB server, for tests that need the
server to answer in ways it will not on demand.

    smb_relay.py LISTEN_ADDR LISTEN_PORT SERVER_ADDR SERVER_PORT STATE_DIR

It forwards NetBIOS frames both ways, one thread per direction and client.
Before it forwards a frame of the server it reads STATE_DIR/mode; a mode
there is used on that frame once and the file emptied:

  interim   an interim reply (async flag, STATUS_PENDING) first, then the frame
  interim2  two interim replies instead of the frame
  flip      one byte of the frame's last byte flipped
  unsign    the signed flag cleared and the signature zeroed
  short     a transform frame's OriginalMessageSize one less
  flags     a transform frame's Flags set to 2
  cipher    a transform frame's last ciphertext byte flipped
  cut       the frame dropped, every connection closed and no new one taken

Each client frame adds the line "C <length> <first 16 bytes hex>" to
STATE_DIR/client.log. STATE_DIR/ready appears once the relay listens.
"""

import os
import socket
import struct
import sys
import threading

LISTEN_ADDR, LISTEN_PORT, SERVER_ADDR, SERVER_PORT, STATE = (
    sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5])
LOCK = threading.Lock()
SOCKETS = []
CUT = threading.Event()


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def recv_frame(sock):
    header = recv_exact(sock, 4)
    if header is None:
        return None
    length = struct.unpack(">I", header)[0] & 0xFFFFFF
    body = recv_exact(sock, length)
    return None if body is None else body


def frame(body):
    return struct.pack(">I", len(body)) + body


def take_mode():
    path = os.path.join(STATE, "mode")
    with LOCK:
        try:
            with open(path) as f:
                mode = f.read().strip()
        except OSError:
            return ""
        if mode:
            with open(path, "w"):
                pass
        return mode


def interim_of(body):
    header = bytearray(body[:64])
    flags = struct.unpack_from("<I", header, 16)[0]
    struct.pack_into("<I", header, 16, (flags | 0x3) & ~0x8)  # response, async, not signed
    struct.pack_into("<I", header, 8, 0x103)                 # STATUS_PENDING
    struct.pack_into("<Q", header, 32, 1)                    # AsyncId
    header[48:64] = bytes(16)
    return bytes(header) + struct.pack("<HBBI", 9, 0, 0, 0) + b"\0"


def close_all():
    CUT.set()
    with LOCK:
        for s in SOCKETS:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def server_to_client(server, client):
    while True:
        body = recv_frame(server)
        if body is None:
            break
        mode = take_mode()
        if mode == "cut":
            close_all()
            return
        if mode == "interim":
            client.sendall(frame(interim_of(body)))
        elif mode == "interim2":
            # The real reply is dropped: the client gives up after these.
            client.sendall(frame(interim_of(body)) * 2)
            continue
        elif mode == "flip":
            body = body[:-1] + bytes([body[-1] ^ 0x01])
        elif mode == "unsign":
            b = bytearray(body)
            flags = struct.unpack_from("<I", b, 16)[0]
            struct.pack_into("<I", b, 16, flags & ~0x8)
            b[48:64] = bytes(16)
            body = bytes(b)
        elif mode == "short":
            b = bytearray(body)
            struct.pack_into("<I", b, 36, struct.unpack_from("<I", b, 36)[0] - 1)
            body = bytes(b)
        elif mode == "flags":
            b = bytearray(body)
            struct.pack_into("<H", b, 42, 2)
            body = bytes(b)
        elif mode == "cipher":
            body = body[:-1] + bytes([body[-1] ^ 0x01])
        try:
            client.sendall(frame(body))
        except OSError:
            break


def client_to_server(client, server):
    while True:
        body = recv_frame(client)
        if body is None:
            break
        with LOCK:
            with open(os.path.join(STATE, "client.log"), "a") as log:
                log.write("C %d %s\n" % (len(body), body[:16].hex()))
        try:
            server.sendall(frame(body))
        except OSError:
            break


def serve(client):
    server = socket.create_connection((SERVER_ADDR, SERVER_PORT))
    with LOCK:
        SOCKETS.extend([client, server])
    threads = [threading.Thread(target=server_to_client, args=(server, client), daemon=True),
               threading.Thread(target=client_to_server, args=(client, server), daemon=True)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s in (client, server):
        try:
            s.close()
        except OSError:
            pass


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((LISTEN_ADDR, LISTEN_PORT))
    listener.listen(8)
    listener.settimeout(0.2)
    open(os.path.join(STATE, "ready"), "w").close()
    while not CUT.is_set():
        try:
            client, _ = listener.accept()
        except socket.timeout:
            continue
        if CUT.is_set():
            client.close()
            break
        threading.Thread(target=serve, args=(client,), daemon=True).start()
    listener.close()
    # Keep the process (and so the refusal of new connections) until killed.
    threading.Event().wait()


if __name__ == "__main__":
    main()
