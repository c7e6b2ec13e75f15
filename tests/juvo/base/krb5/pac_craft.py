#!/usr/bin/python3
# Crafted PACs for the PAC reader's tests, packed by Samba's NDR bindings.
#
#   pac_craft.py pacs            one "name hex" line per crafted PAC (PAC_DATA)
#   pac_craft.py ntlm            "ntlm hex": 24 zero bytes and a packed
#                                netr_SamInfo3 (the NETLOGON validation form)
#   pac_craft.py validate HEX    the fields of a KERB_VERIFY_PAC_REQUEST, as
#                                "MessageType ChecksumLength SignatureType SignatureLength"
#
# Domain S-1-5-21-1-2-3, user alice (rid 1104), account-domain groups 513,
# 512 and 1105; extra SIDs S-1-18-1 and S-1-5-21-1-2-3-1200; resource groups
# 600 and 601 of S-1-5-21-9-9-9.
import struct
import sys

from samba.dcerpc import krb5pac, lsa, netlogon, samr, security
from samba.ndr import ndr_pack, ndr_unpack

DOMAIN = "S-1-5-21-1-2-3"


def string(text, kind=lsa.String):
    s = kind()
    s.string = text
    return s


def rids(values):
    a = samr.RidWithAttributeArray()
    a.count = len(values)
    items = []
    for v in values:
        r = samr.RidWithAttribute()
        r.rid = v
        r.attributes = 7
        items.append(r)
    a.rids = items
    return a


def info3(rid=1104, flags=0x20 | 0x200, extra=("S-1-18-1", DOMAIN + "-1200"), names=True):
    i = netlogon.netr_SamInfo3()
    b = i.base
    b.logon_time = 132000000000000000
    b.logoff_time = 0x7fffffffffffffff
    b.kickoff_time = 0x7fffffffffffffff
    b.last_password_change = 132000000010000000
    b.allow_password_change = 132000864010000000
    b.force_password_change = 0x7fffffffffffffff
    if names:
        b.account_name = string("alice")
        b.full_name = string("Alice Example")
        b.logon_script = string("")
        b.profile_path = string("\\\\fs\\profiles\\alice")
        b.home_directory = string("\\\\fs\\home\\alice")
        b.home_drive = string("H:")
        b.logon_server = string("DC1", lsa.StringLarge)
        b.logon_domain = string("SAMDOM", lsa.StringLarge)
    b.logon_count = 7
    b.bad_password_count = 2
    b.rid = rid
    b.primary_gid = 513
    b.groups = rids([513, 512, 1105])
    b.user_flags = flags
    b.domain_sid = security.dom_sid(DOMAIN)
    b.acct_flags = 0x210
    i.sidcount = len(extra)
    sids = []
    for text in extra:
        s = netlogon.netr_SidAttr()
        s.sid = security.dom_sid(text)
        s.attributes = 7
        sids.append(s)
    i.sids = sids
    return i


def logon_buffer(i, resource=True):
    logon = krb5pac.PAC_LOGON_INFO()
    logon.info3 = i
    groups = krb5pac.PAC_DOMAIN_GROUP_MEMBERSHIP()
    if resource:
        groups.domain_sid = security.dom_sid("S-1-5-21-9-9-9")
        groups.groups = rids([600, 601])
    logon.resource_groups = groups
    ctr = krb5pac.PAC_LOGON_INFO_CTR()
    ctr.info = logon
    buf = krb5pac.PAC_BUFFER()
    buf.type = krb5pac.PAC_TYPE_LOGON_INFO
    buf.info = ctr
    return buf


def signature_buffer(kind, cksumtype, data):
    sig = krb5pac.PAC_SIGNATURE_DATA()
    sig.type = cksumtype & 0xffffffff
    sig.signature = data
    buf = krb5pac.PAC_BUFFER()
    buf.type = kind
    buf.info = sig
    return buf


def client_info_buffer():
    name = krb5pac.PAC_LOGON_NAME()
    name.logon_time = 132000000000000000
    name.account_name = "alice"
    buf = krb5pac.PAC_BUFFER()
    buf.type = krb5pac.PAC_TYPE_LOGON_NAME
    buf.info = name
    return buf


def upn_buffer():
    upn = krb5pac.PAC_UPN_DNS_INFO()
    upn.upn_name = "alice@samdom.test"
    upn.dns_domain_name = "SAMDOM.TEST"
    upn.flags = 0
    buf = krb5pac.PAC_BUFFER()
    buf.type = krb5pac.PAC_TYPE_UPN_DNS_INFO
    buf.info = upn
    return buf


def pac(buffers):
    p = krb5pac.PAC_DATA()
    p.num_buffers = len(buffers)
    p.version = 0
    p.buffers = buffers
    return ndr_pack(p)


SERVER = bytes(range(0x10, 0x1c))          # HMAC-SHA1-96-AES256: 12 bytes
KDC = bytes(range(0x20, 0x30))             # HMAC-MD5: 16 bytes


def pacs():
    out = {}
    # Types 1, 10, 12, 6, 7; the KDC signature with an RODC identifier.
    out["full"] = pac([logon_buffer(info3()), client_info_buffer(), upn_buffer(),
                       signature_buffer(6, 16, SERVER), signature_buffer(7, -138, KDC + b"\x07\x00")])
    # Extra SIDs there, but UserFlags without 0x20: their count is read and
    # checked, their entries are not (no resource groups follow).
    out["noflags"] = pac([logon_buffer(info3(flags=0), resource=False)])
    # UserId 0: the first extra SID is the user's own.
    out["userid0"] = pac([logon_buffer(info3(rid=0, extra=(DOMAIN + "-1104", DOMAIN + "-1200")))])
    # A server signature of an unknown checksum type, then the KDC signature.
    out["unknownsig"] = pac([signature_buffer(6, 12345, SERVER), signature_buffer(7, -138, KDC)])
    # SidCount 2 and a conformant count of 3 for the extra SIDs: no strings,
    # so the deferred part holds the group array (28 bytes), the domain SID
    # (28 bytes), then that count.
    p = bytearray(pac([logon_buffer(info3(extra=("S-1-18-1", DOMAIN + "-1200"), names=False))]))
    offset = struct.unpack_from("<Q", p, 8 + 8)[0]
    at = offset + 236 + 28 + 28
    assert struct.unpack_from("<I", p, at)[0] == 2
    struct.pack_into("<I", p, at, 3)
    out["sidcount"] = bytes(p)
    return out


def main():
    if sys.argv[1] == "pacs":
        for name, data in pacs().items():
            print(name, data.hex())
    elif sys.argv[1] == "ntlm":
        print("ntlm", (b"\x00" * 24 + ndr_pack(info3())).hex())
    elif sys.argv[1] == "validate":
        v = ndr_unpack(krb5pac.PAC_Validate, bytes.fromhex(sys.argv[2]))
        print(v.MessageType, v.ChecksumLength, v.SignatureType, v.SignatureLength)


main()
