#!/bin/bash
# run-mit-kdc.sh - the peer test of the test KDC: start it, get a TGT for alice with her
# password (KDC named by address) and again with the KDC found through the dnsmasq SRV
# records, check the HTTP service keytab, stop.  Exits 77 (reported by CTest as skipped) when
# not root or the KDC or dnsmasq is not installed.  A KDC already running is left running.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peer=$here/mit-kdc.sh

skip() { echo "peer_mit_kdc: SKIPPED: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root"
missing=
for f in /usr/sbin/krb5kdc /usr/sbin/kdb5_util /usr/sbin/kadmin.local /usr/sbin/dnsmasq /usr/bin/kinit /usr/bin/dig; do
	[ -x "$f" ] || missing="$missing $f"
done
[ -z "$missing" ] || skip "the MIT KDC is not installed (missing:$missing); install the project's packages with scripts/setup.sh"

was_running=0
"$peer" status 2>/dev/null && was_running=1
cc=$(mktemp -d /tmp/juvo-mit-kdc-test.XXXXXX)
stop() { [ "$was_running" = 1 ] || "$peer" stop; rm -rf "$cc"; }
trap stop EXIT
trap 'exit 143' TERM INT

env_lines=$("$peer" start) || { echo "peer_mit_kdc: the KDC did not start" >&2; exit 1; }
eval "$env_lines"

ok=0 bad=0
check() {   # name, command...
	local n=$1 out; shift
	if out=$("$@" 2>&1); then ok=$((ok+1)); echo "ok    $n"
	else bad=$((bad+1)); echo "FAIL  $n: $(echo "$out" | tail -3 | tr '\n' ' ')"; fi
}
check "kinit alice" env KRB5_CONFIG="$MIT_KRB5_CONFIG" KRB5CCNAME="FILE:$cc/a" \
	sh -c 'printf "%s\n" "$MIT_ALICE_PASSWORD" | kinit alice >/dev/null && klist | grep -q "krbtgt/$MIT_REALM@$MIT_REALM"'
check "kinit wrong password refused" env KRB5_CONFIG="$MIT_KRB5_CONFIG" KRB5CCNAME="FILE:$cc/w" \
	sh -c '! printf "wrong\n" | kinit alice >/dev/null 2>&1'
check "kinit via DNS SRV" "$peer" exec env KRB5_CONFIG="$MIT_KRB5_CONFIG_DNS" KRB5CCNAME="FILE:$cc/d" \
	sh -c 'printf "%s\n" "$MIT_ALICE_PASSWORD" | kinit alice >/dev/null && klist | grep -q "krbtgt/$MIT_REALM@$MIT_REALM"'
check "service keytab" env KRB5_CONFIG="$MIT_KRB5_CONFIG" KRB5CCNAME="FILE:$cc/h" \
	kinit -k -t "$MIT_HTTP_KEYTAB" "HTTP/www.${MIT_REALM,,}"
check "service ticket" env KRB5_CONFIG="$MIT_KRB5_CONFIG" KRB5CCNAME="FILE:$cc/a" \
	kvno "HTTP/www.${MIT_REALM,,}"
echo "$ok passed, $bad failed"
[ "$bad" = 0 ]
