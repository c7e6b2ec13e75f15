#!/bin/bash
# run-samba-rodc.sh - the peer test of the read-only DC mode of samba-dc.sh: in a private
# network namespace, start the DC, join and start the read-only DC, check its LDAP ping
# flags against the DC's, that an add sent to it is referred to the DC and not carried out,
# and that stop ends both.  Exits 77 (reported by CTest as skipped) when the DCs cannot run
# on this machine: not root, samba or the LDAP ping client missing, no network namespace.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peer=$here/samba-dc.sh
name=peer_samba_rodc

skip() { echo "$name: SKIPPED: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root (network, mount and pid namespaces)"
missing=
for f in /usr/sbin/samba /usr/bin/samba-tool /usr/share/samba/setup /usr/bin/ldapadd /usr/bin/kinit; do
	[ -e "$f" ] || missing="$missing $f"
done
[ -z "$missing" ] || skip "samba is not installed (missing:$missing); install the project's packages with scripts/setup.sh"
[ -x "${SAMBA_DC_CLDAP_PING:-}" ] || skip "the LDAP ping client is not built (SAMBA_DC_CLDAP_PING)"

if [ "${1:-}" != --in-netns ]; then
	unshare -n true 2>/dev/null || skip "cannot make a network namespace"
	exec unshare -n "$0" --in-netns
fi
ip link set lo up || { echo "$name: cannot bring up loopback" >&2; exit 1; }

work=$(mktemp -d /tmp/juvo-rodc-test.XXXXXX)
export SAMBA_DC_BASE=/tmp/juvo-samba-krb5ext SAMBA_DC_MODEL=single SAMBA_DC_DIR=$work/run
cleanup() { "$peer" stop >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 143' TERM INT

ok=0 bad=0
pass() { ok=$((ok+1)); echo "ok    $*"; }
fail() { bad=$((bad+1)); echo "FAIL  $*"; }
expect() {   # what, expected, actual
	if [ "$2" = "$3" ]; then pass "$1: $3"; else fail "$1: expected '$2', got '$3'"; fi
}
flags_of() { "$SAMBA_DC_CLDAP_PING" "$1" "$SAMBA_DC_DNSDOMAIN" 2>&1 | sed -n 's/.*opcode=23 flags=\(0x[0-9a-f]*\).*/\1/p'; }

dc_env=$("$peer" start) || { echo "$name: the DC did not start" >&2; exit 1; }
eval "$dc_env"
rodc_env=$("$peer" rodc-start) || { echo "$name: the read-only DC did not start" >&2; exit 1; }
eval "$rodc_env"
pass "joined and started $SAMBA_RODC_HOSTNAME at $SAMBA_RODC_ADDR"

expect "read-only DC ping flags" 0x00000afc "$(flags_of "$SAMBA_RODC_ADDR")"
expect "DC ping flags" 0x000013fd "$(flags_of "$SAMBA_DC_ADDR")"
expect "hosts entry" "$SAMBA_RODC_ADDR $SAMBA_RODC_HOSTNAME" \
	"$(awk -v h="$SAMBA_RODC_HOSTNAME" '$2 == h {print $1, $2}' "$SAMBA_DC_HOSTS")"
expect "LDAP service name" 1 "$(/usr/bin/samba-tool spn list "$SAMBA_RODC_NETBIOS_NAME\$" -H "$SAMBA_DC_DIR/dc/private/sam.ldb" \
	-s "$SAMBA_DC_SMB_CONF" 2>/dev/null | grep -cix "[[:space:]]*ldap/$SAMBA_RODC_HOSTNAME")"

printf '%s\n' "$SAMBA_DC_ADMIN_PASSWORD" | kinit "$SAMBA_DC_ADMIN_PRINCIPAL" >/dev/null 2>&1 || fail "kinit"
dn="CN=rodc-referral,CN=Users,$SAMBA_DC_BASEDN"
printf 'dn: %s\nobjectClass: contact\n' "$dn" >"$work/add.ldif"
out=$("$peer" exec ldapadd -Q -Y GSSAPI -H "ldap://$SAMBA_RODC_HOSTNAME" -f "$work/add.ldif" 2>&1)
expect "add refused" "ldap_add: Referral (10)" "$(printf '%s\n' "$out" | grep -o 'ldap_add: Referral (10)')"
expect "referral" "ldap://$SAMBA_DC_HOSTNAME/$dn" "$(printf '%s\n' "$out" | grep -o 'ldap://[^[:space:]]*')"
expect "not added on the DC" 0 "$("$peer" exec ldapsearch -Q -LLL -Y GSSAPI -H "ldap://$SAMBA_DC_HOSTNAME" -b "$dn" -s base dn 2>/dev/null | grep -c '^dn:')"
expect "search on the read-only DC" "dn: $SAMBA_DC_BASEDN" \
	"$("$peer" exec ldapsearch -Q -LLL -Y GSSAPI -H "ldap://$SAMBA_RODC_HOSTNAME" -b "$SAMBA_DC_BASEDN" -s base dn 2>&1 | grep '^dn:')"

"$peer" stop >/dev/null 2>&1
"$peer" rodc-status 2>/dev/null && fail "stop left the read-only DC running" || pass "stop ended the read-only DC"

echo "$ok passed, $bad failed"
[ "$bad" = 0 ]
