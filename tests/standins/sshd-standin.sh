#!/bin/sh
# Stand-in for the OpenSSH daemon as the SSH check script uses it: "-v"
# names a version on standard error (as the real daemon does for an unknown
# option), "-t -f FILE" tests a configuration. Driven by the environment:
#   SSHD_STANDIN_VERSION  version word printed (default OpenSSH_9.2p1)
#   SSHD_STANDIN_PAM      "no": a configuration asking for PAM is refused
#   SSHD_STANDIN_SEEN     when set, every configuration file tested is
#                         copied to this path
version="${SSHD_STANDIN_VERSION:-OpenSSH_9.2p1}"
mode=""
file=""
while [ $# -gt 0 ]; do
    case "$1" in
        -v) mode=version ;;
        -t) mode=test ;;
        -f) shift; file="$1" ;;
    esac
    shift
done
case "$mode" in
    version)
        echo "unknown option -- v" >&2
        echo "$version Debian-2+deb12u3, OpenSSL 3.0.15 3 Sep 2024" >&2
        echo "usage: sshd [-46DdeiqTtV] [-C connection_spec] [-c host_cert_file]" >&2
        exit 1
        ;;
    test)
        [ -n "$SSHD_STANDIN_SEEN" ] && cp "$file" "$SSHD_STANDIN_SEEN"
        if [ "$SSHD_STANDIN_PAM" = "no" ] && grep -i '^usepam' "$file" >/dev/null 2>&1; then
            echo "$file line 2: Unsupported option UsePAM" >&2
            exit 255
        fi
        exit 0
        ;;
esac
exit 1
