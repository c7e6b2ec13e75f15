# The DC's own NTLMSSP server for the NtlmSSP peer test: one gensec server
# over the DC's sam.ldb (argv[1] is its smb.conf), mechanism "ntlmssp", sign
# and seal wanted. One request per line on stdin, one answer per line on
# stdout, bytes in hex:
#   token HEX   -> "token HEX" (the server's next token, maybe empty),
#                  then "done ACCOUNT SESSIONKEY" once the logon completed,
#                  or "refused NTSTATUS" when it was refused
#   unwrap HEX  -> "plain HEX" or "refused TEXT"
#   wrap HEX    -> "wrapped HEX"
import sys

import samba
import samba.param
from samba import auth, gensec


def main():
    lp = samba.param.LoadParm()
    lp.load(sys.argv[1])
    settings = {"lp_ctx": lp, "target_hostname": lp.get("netbios name")}
    server = gensec.Security.start_server(settings=settings, auth_context=auth.AuthContext(lp_ctx=lp))
    server.want_feature(gensec.FEATURE_SIGN)
    server.want_feature(gensec.FEATURE_SEAL)
    server.start_mech_by_name("ntlmssp")
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        verb, data = words[0], bytes.fromhex(words[1]) if len(words) > 1 else b""
        try:
            if verb == "token":
                finished, out = server.update(data)
                print("token", out.hex(), flush=True)
                if finished:
                    info = server.session_info()
                    print("done", info.info.account_name, server.session_key().hex(), flush=True)
            elif verb == "unwrap":
                print("plain", server.unwrap(data).hex(), flush=True)
            elif verb == "wrap":
                print("wrapped", server.wrap(data).hex(), flush=True)
            else:
                print("refused unknown-verb", flush=True)
        except samba.NTSTATUSError as e:
            print("refused 0x%08x" % (e.args[0] & 0xFFFFFFFF), flush=True)
        except Exception as e:  # what the bindings raise for a bad signature
            print("refused", type(e).__name__, flush=True)


main()
