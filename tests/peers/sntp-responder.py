#!/usr/bin/python3
"""An SNTP server whose clock runs OFFSET seconds away from this machine's.

    sntp-responder.py ADDRESS OFFSET READY_FILE

Answers every client request on ADDRESS:123 with a server reply (version 4,
stratum 2) stamped with the whole second of receipt plus OFFSET and no
fraction, so that a client reading whole seconds sees exactly OFFSET.
READY_FILE is written once the socket is bound.
"""
import socket
import struct
import sys
import time

NTP_EPOCH = 2208988800


def main():
    address, offset, ready = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, 123))
    with open(ready, "w") as f:
        f.write("ready\n")
    while True:
        request, peer = s.recvfrom(512)
        if len(request) < 48:
            continue
        stamp = struct.pack("!II", int(time.time()) + offset + NTP_EPOCH, 0)
        originate = request[40:48]
        s.sendto(bytes([0x24, 2, 6, 0xEC]) + bytes(12) + stamp + originate + stamp + stamp, peer)


if __name__ == "__main__":
    main()
