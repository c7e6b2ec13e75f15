#!/usr/bin/python3
"""A scripted LDAP server for the binding tests: answers binds with success
and each search with one entry whose attribute the scenario chooses, so that
replies no real server sends (ranges unasked, odd letter case, a repeated
range) can be tested. Writes every requested attribute list, one line per
search ("|"-separated names), to the log file.

    ldap_responder.py ADDR PORT SCENARIO LOGFILE [NAME=VALUE ...]

Scenario "rootdse" is connectionless instead: on ADDR:PORT/udp every search
gets one rootDSE entry (empty DN) holding the NAME=VALUE attributes (a name
given twice has two values), then a search-done message; each request's
message id is appended to LOGFILE, one line each, and LOGFILE exists once the
socket is bound. Datagrams that are no LDAP message are dropped.

Stream scenarios (the reply to a request for member, then for member;range=<low>-*):
  ranges   member;range=0-1499, member;range=1500-2999, member;range=3000-* (100)
  case     MEMBER;Range=0-* with three values
  repeat   member;range=0-1, then member;range=0-1 again
  max      member;range=0-2147483647 (a high bound with no next range)
  partial  member;range=0-1 (for a one-shot fetch)
Values are "CN=m<i>,DC=x"; with the extended form ("<GUID=..>;<SID=..>;")
in front of the first value of each reply.
"""
import socket
import sys


def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + head + body


def integer(tag, v):
    return tlv(tag, v.to_bytes(max(1, (v.bit_length() + 8) // 8), "big", signed=True))


def octets(s):
    return tlv(0x04, s.encode() if isinstance(s, str) else s)


def read_tlv(data, pos):
    """(tag, body start, end) of the element at pos; None when incomplete."""
    if pos + 2 > len(data):
        return None
    tag = data[pos]
    n = data[pos + 1]
    pos += 2
    if n & 0x80:
        k = n & 0x7F
        if pos + k > len(data):
            return None
        n = int.from_bytes(data[pos:pos + k], "big")
        pos += k
    if pos + n > len(data):
        return None
    return tag, pos, pos + n


def children(data, start, end):
    out = []
    while start < end:
        tag, s, e = read_tlv(data, start)
        out.append((tag, s, e))
        start = e
    return out


def values(low, high):
    out = ["CN=m%d,DC=x" % i for i in range(low, high + 1)]
    out[0] = "<GUID=00112233445566778899aabbccddeeff>;<SID=0101>;" + out[0]
    return out


def reply_attribute(scenario, requested, state):
    name = requested[0] if requested else "member"
    if scenario == "ranges":
        table = {"member": ("member;range=0-1499", 0, 1499),
                 "member;range=1500-*": ("member;range=1500-2999", 1500, 2999),
                 "member;range=3000-*": ("member;range=3000-*", 3000, 3099)}
        desc, lo, hi = table.get(name, ("member;range=0-1499", 0, 1499))
        return desc, values(lo, hi)
    if scenario == "case":
        return "MEMBER;Range=0-*", values(0, 2)
    if scenario == "max":
        return "member;range=0-2147483647", values(0, 1)
    if scenario == "repeat":
        return "member;range=0-1", values(0, 1)
    return "member;range=0-1", values(0, 1)


def serve(conn, scenario, log):
    data = b""
    state = {}
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            return
        data += chunk
        while True:
            msg = read_tlv(data, 0)
            if msg is None:
                break
            _, s, e = msg
            parts = children(data, s, e)
            msgid = int.from_bytes(data[parts[0][1]:parts[0][2]], "big", signed=True)
            op, os_, oe = parts[1]
            if op == 0x60:  # bind
                done = integer(0x0A, 0) + octets("") + octets("")
                conn.sendall(tlv(0x30, integer(0x02, msgid) + tlv(0x61, done)))
            elif op == 0x42:  # unbind
                return
            elif op == 0x63:  # search
                fields = children(data, os_, oe)
                _, a_s, a_e = fields[7]
                requested = [data[x:y].decode() for (_, x, y) in children(data, a_s, a_e)]
                with open(log, "a") as f:
                    f.write("|".join(requested) + "\n")
                desc, vals = reply_attribute(scenario, requested, state)
                attr = tlv(0x30, octets(desc) + tlv(0x31, b"".join(octets(v) for v in vals)))
                entry = tlv(0x64, octets("CN=g,DC=x") + tlv(0x30, attr))
                conn.sendall(tlv(0x30, integer(0x02, msgid) + entry))
                done = integer(0x0A, 0) + octets("") + octets("")
                conn.sendall(tlv(0x30, integer(0x02, msgid) + tlv(0x65, done)))
            data = data[e:]


def message_id(data):
    """The message id of an LDAPMessage datagram; None unless data holds one
    whole SEQUENCE that begins with an INTEGER of one to four bytes."""
    outer = read_tlv(data, 0)
    if outer is None or outer[0] != 0x30 or outer[2] != len(data):
        return None
    first = read_tlv(data, outer[1])
    if first is None or first[0] != 0x02 or first[2] > outer[2]:
        return None
    size = first[2] - first[1]
    if size < 1 or size > 4:
        return None
    return int.from_bytes(data[first[1]:first[2]], "big", signed=True)


def rootdse_entry(attributes):
    """The attribute list of the rootDSE entry, from NAME=VALUE words in order."""
    names = []
    values = {}
    for word in attributes:
        name, _, value = word.partition("=")
        if name not in values:
            names.append(name)
            values[name] = []
        values[name].append(value)
    return tlv(0x30, b"".join(
        tlv(0x30, octets(n) + tlv(0x31, b"".join(octets(v) for v in values[n]))) for n in names))


def serve_rootdse(addr, port, log, attributes):
    srv = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    srv.bind((addr, port))
    open(log, "w").close()
    listed = rootdse_entry(attributes)
    while True:
        data, peer = srv.recvfrom(65536)
        msgid = message_id(data)
        if msgid is None:
            continue
        with open(log, "a") as f:
            f.write("%d\n" % msgid)
        ident = integer(0x02, msgid)
        entry = tlv(0x30, ident + tlv(0x64, octets("") + listed))
        done = tlv(0x30, ident + tlv(0x65, integer(0x0A, 0) + octets("") + octets("")))
        srv.sendto(entry + done, peer)


def main():
    addr, port, scenario, log = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    if scenario == "rootdse":
        serve_rootdse(addr, port, log, sys.argv[5:])
        return
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((addr, port))
    srv.listen(4)
    open(log, "w").close()
    while True:
        conn, _ = srv.accept()
        try:
            serve(conn, scenario, log)
        finally:
            conn.close()


if __name__ == "__main__":
    main()
