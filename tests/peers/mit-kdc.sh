#!/bin/bash
# mit-kdc.sh - a disposable MIT Kerberos KDC and a dnsmasq DNS server that carries the
# realm's SRV records, both on loopback addresses, all state in one scratch directory.
# Runs as root; nothing outside that directory changes.
#
#   mit-kdc.sh start     create the database (~0.2 s) when missing, start krb5kdc, kadmind (kadmin
#                        on 749, kpasswd on 464) and dnsmasq,
#                        wait until both answer, print `export VAR=...` lines (idempotent):
#                            eval "$(tests/peers/mit-kdc.sh start)"
#   mit-kdc.sh stop      stop them, by their recorded pids
#   mit-kdc.sh status    exit 0 when all are running
#   mit-kdc.sh env       print the export lines
#   mit-kdc.sh exec CMD  run CMD in a private mount namespace whose /etc/resolv.conf names
#                        the dnsmasq server
#   mit-kdc.sh clean     stop and delete the directory
#
# Settings (environment):
#   MIT_KDC_ADDR  127.0.0.4   KDC (88), kpasswd (464) and kadmin (749) address
#   MIT_DNS_ADDR  127.0.0.5   dnsmasq address
#   MIT_DNS_PORT  53          the system resolver speaks only to port 53; a client with DNS
#                             code of its own may use any port
#   MIT_REALM     MIT.TEST    realm; its DNS domain is the lower-case realm
#   MIT_DIR       /tmp/juvo-mit-kdc
#   MIT_KDC_CONF_EXTRA        text appended to the KDC's kdc.conf (a [plugins] section, say)
#   MIT_LIBDEFAULTS_EXTRA     further [libdefaults] lines of the KDC's krb5.conf
#                             (e.g. "allow_rc4 = true")
#
# Principals made: alice (password in $MIT_DIR/alice.pass), carol (same password, under the
# policy "strict": passwords of at least 20 characters) and HTTP/www.<domain> (keytab
# $MIT_DIR/http.keytab).  The packages come from the project's set-up (scripts/setup.sh).
set -euo pipefail
KADDR=${MIT_KDC_ADDR:-127.0.0.4}
DADDR=${MIT_DNS_ADDR:-127.0.0.5}
DPORT=${MIT_DNS_PORT:-53}
REALM=${MIT_REALM:-MIT.TEST}
DOM=${REALM,,}
D=${MIT_DIR:-/tmp/juvo-mit-kdc}
say() { echo "mit-kdc: $*" >&2; }
die() { say "ERROR: $*"; exit 1; }
for a in "$KADDR" "$DADDR"; do case $a in 127.*) ;; *) die "$a is not in 127.0.0.0/8";; esac; done
# Every tool here reads the scratch profiles, never /etc/krb5.conf or /etc/krb5kdc.
export KRB5_CONFIG=$D/krb5.conf KRB5_KDC_PROFILE=$D/kdc.conf

check_tools() {
	local t
	[ "$(id -u)" = 0 ] || die "must run as root"
	for t in /usr/sbin/krb5kdc /usr/sbin/kadmind /usr/sbin/kdb5_util /usr/sbin/kadmin.local /usr/sbin/dnsmasq /usr/bin/kinit /usr/bin/dig; do
		[ -x "$t" ] || die "$t missing: install the project's packages (scripts/setup.sh)"
	done
}

alive() {   # $1 = pid file, $2 = expected comm; prints the pid when it is ours and running
	local p
	p=$(cat "$D/$1" 2>/dev/null) && [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$2" ] &&
		tr '\0' ' ' <"/proc/$p/cmdline" | grep -qF "$D/" && echo "$p"
}

setup() {
	mkdir -p "$D/db"
	cat >"$D/kdc.conf" <<EOF
[kdcdefaults]
	kdc_listen = $KADDR:88
	kdc_tcp_listen = $KADDR:88
[realms]
	$REALM = {
		database_name = $D/db/principal
		key_stash_file = $D/db/stash
		acl_file = $D/kadm5.acl
		kadmind_listen = $KADDR:749
		kpasswd_listen = $KADDR:464
		max_life = 10h
		max_renewable_life = 7d
	}
[logging]
	kdc = FILE:$D/kdc.log
	admin_server = FILE:$D/kadmind.log
EOF
	[ -z "${MIT_KDC_CONF_EXTRA:-}" ] || printf '%s\n' "$MIT_KDC_CONF_EXTRA" >>"$D/kdc.conf"
	# KDC by address, no reverse lookups or canonicalisation: nothing asks the real resolver.
	cat >"$D/krb5.conf" <<EOF
[libdefaults]
	default_realm = $REALM
	dns_lookup_kdc = false
	dns_lookup_realm = false
	rdns = false
	dns_canonicalize_hostname = false
	${MIT_LIBDEFAULTS_EXTRA:-}
[realms]
	$REALM = {
		kdc = $KADDR:88
		admin_server = $KADDR:749
		kpasswd_server = $KADDR:464
	}
[domain_realm]
	.$DOM = $REALM
EOF
	# The KDC found through SRV records: for use inside `exec` only.
	printf '[libdefaults]\n\tdefault_realm = %s\n\tdns_lookup_kdc = true\n\trdns = false\n\tdns_canonicalize_hostname = false\n' "$REALM" >"$D/krb5-dns.conf"
	printf 'nameserver %s\n' "$DADDR" >"$D/resolv.conf"
	echo "*/admin@$REALM *" >"$D/kadm5.acl"
	[ -f "$D/db/principal" ] && return 0
	(umask 077; od -An -N9 -tx1 /dev/urandom | tr -d ' \n' >"$D/master.pass"; printf 'Al1ce-%s' "$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')" >"$D/alice.pass")
	kdb5_util create -s -r "$REALM" -P "$(cat "$D/master.pass")" >"$D/create.log" 2>&1 || die "kdb5_util failed: $D/create.log"
	kadmin.local -r "$REALM" -q "addprinc -pw $(cat "$D/alice.pass") alice" >>"$D/create.log" 2>&1
	kadmin.local -r "$REALM" -q "addpol -minlength 20 strict" >>"$D/create.log" 2>&1
	kadmin.local -r "$REALM" -q "addprinc -policy strict -pw $(cat "$D/alice.pass")-padding-to-20 carol" >>"$D/create.log" 2>&1
	kadmin.local -r "$REALM" -q "addprinc -randkey HTTP/www.$DOM" >>"$D/create.log" 2>&1
	kadmin.local -r "$REALM" -q "ktadd -k $D/http.keytab HTTP/www.$DOM" >>"$D/create.log" 2>&1
}

print_env() {
	cat <<EOF
export MIT_REALM='$REALM'
export MIT_KDC='$KADDR:88'
export MIT_DNS='$DADDR:$DPORT'
export MIT_ALICE_PASSWORD='$(cat "$D/alice.pass")'
export MIT_HTTP_KEYTAB='$D/http.keytab'
export MIT_KRB5_CONFIG='$D/krb5.conf'
export MIT_KRB5_CONFIG_DNS='$D/krb5-dns.conf'
export MIT_RESOLV_CONF='$D/resolv.conf'
export MIT_DIR='$D'
EOF
}

# The KDC address and port 464 as /proc/net/udp writes a local address (little-endian hex).
kpasswd_port_hex() {
	local IFS=.; set -- $KADDR
	printf '%02X%02X%02X%02X:01D0' "$4" "$3" "$2" "$1"
}

start() {
	check_tools
	setup
	if ! alive kdc.hostpid krb5kdc >/dev/null; then
		setsid krb5kdc -n -P "$D/kdc.pid" </dev/null >"$D/kdc.out" 2>&1 &
		echo $! >"$D/kdc.hostpid"
	fi
	if ! alive kadmind.hostpid kadmind >/dev/null; then
		setsid kadmind -nofork -r "$REALM" -P "$D/kadmind.pid" </dev/null >"$D/kadmind.out" 2>&1 &
		echo $! >"$D/kadmind.hostpid"
	fi
	if ! alive dns.hostpid dnsmasq >/dev/null; then
		# No upstream (--no-resolv): names outside the zone are REFUSED, nothing leaves loopback.
		setsid dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --no-poll \
			--listen-address="$DADDR" --bind-interfaces --port="$DPORT" --user=root --group=root \
			--pid-file="$D/dnsmasq.pid" --log-facility="$D/dnsmasq.log" --log-queries --local-ttl=60 \
			--local="/$DOM/" --host-record="kdc.$DOM,$KADDR" --host-record="www.$DOM,$KADDR" \
			--srv-host="_kerberos._udp.$DOM,kdc.$DOM,88,0,100" --srv-host="_kerberos._tcp.$DOM,kdc.$DOM,88,0,100" \
			--srv-host="_kerberos-master._udp.$DOM,kdc.$DOM,88" --srv-host="_kpasswd._udp.$DOM,kdc.$DOM,464" \
			--srv-host="_kerberos-adm._tcp.$DOM,kdc.$DOM,749" --txt-record="_kerberos.$DOM,$REALM" \
			</dev/null >"$D/dnsmasq.out" 2>&1 &
		echo $! >"$D/dns.hostpid"
	fi
	for _ in $(seq 1 100); do
		if alive kdc.hostpid krb5kdc >/dev/null && alive dns.hostpid dnsmasq >/dev/null &&
			alive kadmind.hostpid kadmind >/dev/null && grep -q "^ *[0-9]*: $(kpasswd_port_hex) " /proc/net/udp &&
			[ -n "$(dig +short +time=1 +tries=1 -p "$DPORT" @"$DADDR" "_kerberos._udp.$DOM" SRV)" ] &&
			KRB5CCNAME="FILE:$D/ready.cc" kinit alice <"$D/alice.pass" >/dev/null 2>&1; then
			rm -f "$D/ready.cc"; say "ready: KDC $KADDR:88, DNS $DADDR:$DPORT"; print_env; return 0
		fi
		sleep 0.05
	done
	cat "$D/kdc.out" "$D/kadmind.out" "$D/dnsmasq.out" >&2; stop; die "not ready"
}

stop() {
	local f c p
	for f in kdc.hostpid:krb5kdc kadmind.hostpid:kadmind dns.hostpid:dnsmasq; do
		c=${f#*:}; f=${f%%:*}
		if p=$(alive "$f" "$c"); then
			kill -TERM "$p"
			# gone, or a zombie waiting for init to reap it
			for _ in $(seq 1 100); do
				[ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$c" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$p/status" 2>/dev/null || break
				sleep 0.05
			done
			say "stopped $c $p"
		fi
		rm -f "$D/$f"
	done
}

case ${1:-} in
start) start ;;
stop) stop ;;
status)
	if k=$(alive kdc.hostpid krb5kdc) && a=$(alive kadmind.hostpid kadmind) && n=$(alive dns.hostpid dnsmasq); then
		say "running: krb5kdc $k, kadmind $a, dnsmasq $n, dir $D"; exit 0
	fi
	say "not running"; exit 1 ;;
env) print_env ;;
exec) shift; [ "${1:-}" = -- ] && shift
	[ $# -gt 0 ] || die "usage: $0 exec CMD..."
	[ -f "$D/resolv.conf" ] || die "no directory $D: start first"
	exec unshare -m --propagation private sh -c "mount --bind '$D/resolv.conf' /etc/resolv.conf; exec \"\$@\"" sh "$@" ;;
clean) stop; rm -rf "$D" ;;
*) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
