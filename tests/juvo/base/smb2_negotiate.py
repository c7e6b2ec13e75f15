#!/usr/bin/python3
# Sends one SMB2 NEGOTIATE to port 445 of the address given and prints the
# security buffer of the reply (the server's SPNEGO blob) in hex.
#
#   smb2_negotiate.py ADDRESS
import socket
import struct
import sys


def main():
    dialects = [0x0202, 0x0210, 0x0300, 0x0302]
    header = struct.pack("<4sHHIHHIIQIIQ16s", b"\xfeSMB", 64, 0, 0, 0, 1, 0, 0, 0, 0xfeff, 0, 0, b"\0" * 16)
    body = struct.pack("<HHHHI16sQ", 36, len(dialects), 1, 0, 0, b"juvo-negotiate!!", 0)
    body += b"".join(struct.pack("<H", d) for d in dialects)
    packet = header + body
    with socket.create_connection((sys.argv[1], 445), timeout=20) as s:
        s.sendall(struct.pack(">I", len(packet)) + packet)
        data = b""
        while len(data) < 4:
            data += s.recv(4 - len(data))
        length = struct.unpack(">I", data)[0] & 0xffffff
        reply = b""
        while len(reply) < length:
            chunk = s.recv(length - len(reply))
            if not chunk:
                break
            reply += chunk
    status = struct.unpack_from("<I", reply, 8)[0]
    if reply[:4] != b"\xfeSMB" or status != 0:
        sys.exit("no SMB2 NEGOTIATE reply (status 0x%08x)" % status)
    offset, size = struct.unpack_from("<HH", reply, 64 + 56)
    print(reply[offset:offset + size].hex())


main()
