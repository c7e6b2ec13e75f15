#!/bin/bash
# samba-dc.sh - a disposable Active Directory domain controller (Samba) on a loopback
# address, for the peer tests.  Runs as root; nothing outside its own directory changes.
#
#   samba-dc.sh start          build the provisioned template once (~15-20 s: provision plus
#                              one warm-up start), copy it to a fresh run directory, start
#                              samba and wait until DNS, LDAP, Kerberos and SMB answer (~3 s);
#                              prints `export VAR=...` lines on stdout, messages on stderr:
#                                  eval "$(tests/peers/samba-dc.sh start)"
#                              When the DC is already up it only prints the lines.  Unless
#                              SAMBA_DC_KEEP=1, every start begins from the pristine template,
#                              so objects made by one run are gone in the next.
#   samba-dc.sh stop           stop it (by its recorded pid) and every process it spawned
#   samba-dc.sh status         exit 0 when it is running
#   samba-dc.sh env            print the export lines again
#   samba-dc.sh exec CMD...    run CMD in a private mount namespace whose /etc/resolv.conf
#                              names the DC's DNS server and whose /etc/hosts knows
#                              dc1.<domain>; for clients that find the DC by name through the
#                              system resolver (GSSAPI needs names, not addresses)
#   samba-dc.sh verify         exercise the running DC with real clients; prints ok/FAIL lines
#                              and "N passed, N failed"; exit 0 only when all pass
#   samba-dc.sh template       (re)build only the provisioned template
#   samba-dc.sh rodc-start     join a read-only DC (rodc1) to the running DC (~6 s), start it
#                              like the DC and print its `export SAMBA_RODC_...` lines; every
#                              start joins afresh.  The DC's hosts file (exec, SAMBA_DC_HOSTS)
#                              then names it too, and its account has ldap/<its FQDN>
#   samba-dc.sh rodc-stop      stop the read-only DC (stop ends it as well)
#   samba-dc.sh rodc-status    exit 0 when the read-only DC is running
#   samba-dc.sh rodc-env       print its export lines again
#   samba-dc.sh clean [--all]  stop, delete the run directory (--all: the template too)
#
# Settings (environment):
#   SAMBA_DC_ADDR    127.0.0.2       address to bind, inside 127.0.0.0/8 (no interface needs to
#                                    carry it: "interfaces = ADDR/8" makes samba bind it)
#   SAMBA_DC_REALM   SAMDOM.TEST     Kerberos realm = upper-case DNS domain
#   SAMBA_DC_DOMAIN  SAMDOM          NetBIOS domain name
#   SAMBA_DC_HOST    dc1             host name of the DC (FQDN dc1.samdom.test), also NetBIOS name
#   SAMBA_DC_BASE    /tmp/juvo-samba-dc  holds run-<addr>/ and the lock of its starts and stops
#   SAMBA_DC_DIR     $BASE/run-$ADDR run directory (copied again from the template at each start)
#   SAMBA_DC_TEMPLATES /tmp/juvo-dc-templates  holds the provisioned templates,
#                                    template-<domain>-<netbios domain>-<host>-<addr>/, one for
#                                    every base that names the same domain, host and address
#                                    (each under its own lock: one start provisions, the others
#                                    wait for it and copy)
#   SAMBA_DC_MODEL   prefork         samba process model: prefork | standard | single
#                                    (single needs the least memory, ~170 MiB)
#   SAMBA_DC_FUNCTION_LEVEL (unset)  domain and forest functional level of the template,
#                                    as provision takes it: 2000 | 2003 | 2008 | 2008_R2;
#                                    unset: provision's default (2008_R2).  When set it is
#                                    part of the template's stamp and name (-fl<N>, N the
#                                    domainFunctionality: 0, 2, 3 or 4)
#   SAMBA_DC_KEEP=1                  start reuses the run directory's database as it is
#   SAMBA_DC_CONF_EXTRA              extra "name = value" lines for [global], applied at start,
#                                    e.g. 'ldap server require strong auth = no' (simple binds
#                                    on plain ldap://389)
#   SAMBA_DC_ADMINPASS               Administrator password of a NEW template (default: random,
#                                    kept in the template as adminpass, mode 600)
#   SAMBA_DC_TIMEOUT 120             seconds to wait for readiness
#   SAMBA_DC_CLDAP_PING              path of the built cldap_ping program; verify then also pings
#                                    with it (the built-in ping needs nothing but python3)
#   SAMBA_RODC_ADDR  127.0.0.10      address of the read-only DC, inside 127.0.0.0/8
#   SAMBA_RODC_HOST  rodc1           its host name (FQDN rodc1.<domain>), also NetBIOS name
#   SAMBA_RODC_DIR   $SAMBA_DC_DIR-rodc  its run directory (made again at each rodc-start)
#
# Nothing under /etc, /var/lib/samba, /var/log/samba, /var/cache/samba or /run/samba is
# written: samba runs in its own mount and pid namespaces, where those paths are bind mounts
# of the run directory, and its /etc/resolv.conf names the DC itself, so no DNS query leaves
# 127.0.0.0/8.  The packages come from the project's set-up (scripts/setup.sh).
set -euo pipefail

ADDR=${SAMBA_DC_ADDR:-127.0.0.2}
REALM=${SAMBA_DC_REALM:-SAMDOM.TEST}
REALM=${REALM^^}
DNSDOMAIN=${REALM,,}
DOMAIN=${SAMBA_DC_DOMAIN:-SAMDOM}
DOMAIN=${DOMAIN^^}
HOST=${SAMBA_DC_HOST:-dc1}
HOST=${HOST,,}
FQDN=$HOST.$DNSDOMAIN
MODEL=${SAMBA_DC_MODEL:-prefork}
BASE=${SAMBA_DC_BASE:-/tmp/juvo-samba-dc}
DIR=${SAMBA_DC_DIR:-$BASE/run-$ADDR}
TEMPLATES=${SAMBA_DC_TEMPLATES:-/tmp/juvo-dc-templates}
LEVEL=${SAMBA_DC_FUNCTION_LEVEL:-}
# The level in a template's name is the number the root DSE reports (domainFunctionality):
# the name stays short, as samba's socket paths under it must (below 108 characters).
case $LEVEL in 2000) LEVEL_NO=0;; 2003) LEVEL_NO=2;; 2008) LEVEL_NO=3;; 2008_R2) LEVEL_NO=4;; *) LEVEL_NO=;; esac
TEMPLATE=$TEMPLATES/template-$DNSDOMAIN-${DOMAIN,,}-$HOST-$ADDR${LEVEL:+-fl$LEVEL_NO}
TIMEOUT=${SAMBA_DC_TIMEOUT:-120}
BASEDN=$(echo "$DNSDOMAIN" | sed 's/^/DC=/; s/\./,DC=/g')
RODC_ADDR=${SAMBA_RODC_ADDR:-127.0.0.10}
RODC_HOST=${SAMBA_RODC_HOST:-rodc1}
RODC_HOST=${RODC_HOST,,}
RODC_FQDN=$RODC_HOST.$DNSDOMAIN
RODC_DIR=${SAMBA_RODC_DIR:-$DIR-rodc}
SAMBA=/usr/sbin/samba
# A disposable DC need not survive a crash of the machine: its databases (and those of
# provision, join and the tools run here) are written without fsync, as samba's own
# test environments write theirs. On a slow disk every write of a test would wait on it.
export TDB_NO_FSYNC=1
PY=/usr/bin/python3   # samba's Python bindings are Debian's; another python3 may come first on PATH

say() { echo "samba-dc: $*" >&2; }
die() { say "ERROR: $*"; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN{printf "%.2f", b-a}'; }

# Tools the DC and verify need; their absence means the project's set-up has not run.
REQUIRED_TOOLS="$SAMBA /usr/bin/samba-tool /usr/bin/smbclient /usr/bin/rpcclient /usr/bin/kinit /usr/bin/ldapsearch /usr/bin/dig /usr/bin/unshare /usr/bin/flock /usr/bin/pgrep $PY"

check_settings() {
	[ "$(id -u)" = 0 ] || die "must run as root (samba, unshare -m and bind mounts need it)"
	case $ADDR in
	127.*.*.*) ;;
	*) die "SAMBA_DC_ADDR=$ADDR is not a loopback address (127.0.0.0/8)";;
	esac
	[ "$ADDR" != 127.0.0.1 ] || say "warning: 127.0.0.1 shares ports 53/88/389/445 with anything else on localhost"
	case $MODEL in prefork|standard|single) ;; *) die "SAMBA_DC_MODEL must be prefork, standard or single";; esac
	case $LEVEL in ''|2000|2003|2008|2008_R2) ;; *) die "SAMBA_DC_FUNCTION_LEVEL must be 2000, 2003, 2008 or 2008_R2";; esac
	local t
	for t in $REQUIRED_TOOLS; do
		[ -x "$t" ] || die "$t missing: install the project's packages (scripts/setup.sh)"
	done
	[ -d /usr/share/samba/setup ] || die "/usr/share/samba/setup missing: the package samba-ad-provision is not installed"
	# verify's GSSAPI binds need Cyrus SASL's GSSAPI module
	compgen -G '/usr/lib/*/sasl2/libgssapiv2.so*' >/dev/null ||
		die "no SASL GSSAPI module: the package libsasl2-modules-gssapi-mit is not installed"
}

# ---------------------------------------------------------------- namespaces
# Shell text, run inside `unshare -m`, that bind-mounts our files over the system paths.
# $1 = directory holding ns/ (resolv.conf, hosts); $2 = "daemon" to also cover samba's paths.
ns_prelude() {
	local d=$1 p
	p="set -e; mount --bind '$d/ns/resolv.conf' /etc/resolv.conf; mount --bind '$d/ns/hosts' /etc/hosts;"
	if [ "${2:-}" = daemon ]; then
		# The winbindd socket keeps its default place: a private /run/samba covers it.
		# /var/log/samba is covered too, as some daemons write there whatever "log file" says.
		p="$p mount --bind '$d/run' /run/samba; mount --bind '$d/log' /var/log/samba;"
		p="$p mount --bind '$d/varlib' /var/lib/samba; mount --bind '$d/varcache' /var/cache/samba;"
		p="$p mount --bind '$d/dc/etc' /etc/samba;"
	fi
	echo "$p"
}

write_ns_files() {   # $1 = directory
	mkdir -p "$1/ns" "$1/run" "$1/log" "$1/varlib" "$1/varcache"
	printf 'nameserver %s\noptions timeout:1 attempts:2\nsearch %s\n' "$ADDR" "$DNSDOMAIN" >"$1/ns/resolv.conf"
	printf '127.0.0.1\tlocalhost %s\n::1\tlocalhost ip6-localhost\n%s\t%s %s\n' \
		"$(hostname)" "$ADDR" "$FQDN" "$HOST" >"$1/ns/hosts"
}

ensure_mountpoints() {   # the samba packages create these; a bind mount needs them to exist
	local m
	for m in /run/samba /var/log/samba /var/lib/samba /var/cache/samba /etc/samba; do
		[ -d "$m" ] || mkdir -p "$m"
	done
}

# ---------------------------------------------------------------- template
# The functional level is in the stamp (as in the name) only when one is set.
template_stamp() {
	echo "realm=$REALM domain=$DOMAIN host=$HOST addr=$ADDR${LEVEL:+ level=$LEVEL} samba=$($SAMBA --version)"
}

# The configuration handed to provision or join: $1 = directory (seed.conf, log/, varlib/,
# dc/), $2 = NetBIOS name, $3 = address.
write_seed() {
	cat >"$1/seed.conf" <<EOF
[global]
	netbios name = $2
	interfaces = $3/8
	bind interfaces only = yes
	disable netbios = yes
	log file = $1/log/log.%m
	pid directory = /run/samba
	ncalrpc dir = /run/samba/ncalrpc
	winbindd socket directory = /run/samba/winbindd
	ntp signd socket directory = /run/samba/ntp_signd
	usershare path = $1/varlib/usershares
	smb passwd file = $1/dc/private/smbpasswd
EOF
}

# The zone _msdcs.<domain> with the DC's records, in CN=MicrosoftDNS,CN=System of the
# domain; $1 = the DC's smb.conf.  The database is not in use (no samba runs on it).
add_legacy_msdcs_zone() {
	$PY - "$1" "$DNSDOMAIN" "$HOST" "$ADDR" <<'EOF'
import sys
from samba.param import LoadParm
from samba.samdb import SamDB
from samba.auth import system_session
from samba.provision.sambadns import add_msdcs_record, add_dc_msdcs_records, get_domainguid
conf, dnsdomain, host, addr = sys.argv[1:5]
lp = LoadParm()
lp.load(conf)
db = SamDB(url=lp.private_path("sam.ldb"), session_info=system_session(), lp=lp)
domaindn = db.domain_dn()
site = db.server_site_name()
db.transaction_start()
try:
    add_msdcs_record(db, domaindn, "CN=System", dnsdomain)
    add_dc_msdcs_records(db, domaindn, "CN=System", site, dnsdomain, host, addr, None,
                         get_domainguid(db, domaindn), db.get_ntds_GUID())
except Exception:
    db.transaction_cancel()
    raise
db.transaction_commit()
print("legacy _msdcs zone written for site " + site)
EOF
}

build_template() {
	local t0 tmp=$TEMPLATE.tmp pass
	t0=$(now)
	rm -rf "$tmp"
	mkdir -p "$tmp/dc/etc"
	write_ns_files "$tmp"
	pass=${SAMBA_DC_ADMINPASS:-Adm1n-$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')}
	(umask 077; printf '%s\n' "$pass" >"$tmp/adminpass")
	# Provision copies every global option of the configuration it loaded into the new
	# smb.conf; handing it this seed keeps /etc/samba/smb.conf out of it.  "interfaces"
	# needs the "/8": a bare address matches no interface and smbd panics.
	write_seed "$tmp" "${HOST^^}" "$ADDR"
	ensure_mountpoints
	say "provisioning $REALM ($DOMAIN) for $FQDN at $ADDR into $tmp"
	# resolv.conf and hosts are private here: provision reads resolv.conf to fill in
	# "dns forwarder", and nothing may resolve through the machine's real DNS server.
	if ! unshare -m --propagation private sh -c "$(ns_prelude "$tmp") exec /usr/bin/samba-tool domain provision \
		-s '$tmp/seed.conf' --targetdir='$tmp/dc' --realm='$REALM' --domain='$DOMAIN' \
		--server-role=dc --dns-backend=SAMBA_INTERNAL --host-name='$HOST' --host-ip='$ADDR' \
		--use-rfc2307 ${LEVEL:+--function-level='$LEVEL'} --adminpass='$pass'" >"$tmp/provision.log" 2>&1; then
		tail -20 "$tmp/provision.log" >&2
		die "provision failed (log: $tmp/provision.log)"
	fi
	# The forwarder provision wrote is the private resolv.conf's nameserver, the DC itself:
	# a loop.  Without any forwarder the DC answers NXDOMAIN for names outside its zones,
	# and no query is ever sent off loopback.
	sed -i '/^[[:space:]]*dns forwarder[[:space:]]*=/d' "$tmp/dc/etc/smb.conf"
	! grep -qi '^[[:space:]]*dns forwarder' "$tmp/dc/etc/smb.conf" || die "a dns forwarder is still configured"
	# At the Windows 2000 level provision keeps the DNS records in the domain's legacy
	# container and writes no _msdcs zone, which the locators (and wait_ready) look in:
	# it is written here as provision writes it at the later levels.
	if [ "$LEVEL" = 2000 ]; then
		add_legacy_msdcs_zone "$tmp/dc/etc/smb.conf" >>"$tmp/provision.log" 2>&1 ||
			die "the _msdcs zone of the 2000 level was not written (log: $tmp/provision.log)"
	fi
	# A template may be weeks old: passwords must not expire under the tests.
	/usr/bin/samba-tool domain passwordsettings set -s "$tmp/dc/etc/smb.conf" \
		-H "$tmp/dc/private/sam.ldb" --max-pwd-age=0 --min-pwd-age=0 --history-length=0 >>"$tmp/provision.log" 2>&1
	/usr/bin/samba-tool user setexpiry Administrator --noexpiry -s "$tmp/dc/etc/smb.conf" \
		-H "$tmp/dc/private/sam.ldb" >>"$tmp/provision.log" 2>&1
	# One start now: the first start generates the TLS key pair (seconds of RSA work) and
	# does one-time database work, which every copy of the template then skips.
	say "warming the template with one start and stop"
	local keepdir=$DIR
	DIR=$tmp
	write_client_files
	start_daemon
	wait_ready
	stop_daemon
	DIR=$keepdir
	rm -rf "$tmp/run" "$tmp/log" "$tmp/client" "$tmp/varlib" "$tmp/varcache" "$tmp/ccache"
	rm -f "$tmp"/krb5*.conf "$tmp/client.conf" "$tmp/ldap.conf"
	[ -s "$tmp/dc/private/tls/key.pem" ] || say "warning: no TLS key after the first start"
	sed -i "s|$tmp|$TEMPLATE|g" "$tmp/dc/etc/smb.conf"
	template_stamp >"$tmp/stamp"
	rm -rf "$TEMPLATE"
	mv "$tmp" "$TEMPLATE"
	say "template ready in $(since "$t0") s: $TEMPLATE"
}

# The template is shared by every base: fd 8 holds its lock from the check until the caller
# has copied it (release_template), so no start copies a template another start is building.
lock_template() {
	mkdir -p "$TEMPLATES"
	exec 8>"$TEMPLATE.lock"
	flock -w 900 8 || die "lock $TEMPLATE.lock busy"
}

release_template() { exec 8>&-; }

ensure_template() {
	lock_template
	if [ -f "$TEMPLATE/stamp" ] && [ "$(cat "$TEMPLATE/stamp")" = "$(template_stamp)" ]; then
		return 0
	fi
	build_template
}

# ---------------------------------------------------------------- run directory
restore_run_dir() {
	local t0
	t0=$(now)
	rm -rf "$DIR"
	mkdir -p "$(dirname "$DIR")"
	cp -a "$TEMPLATE" "$DIR"            # -a keeps sysvol's xattrs and ACLs (security.NTACL)
	# smb.conf is the only file that holds absolute paths
	sed -i "s|$TEMPLATE|$DIR|g" "$DIR/dc/etc/smb.conf"
	rm -rf "$DIR/log" "$DIR/run" "$DIR/seed.conf"
	write_ns_files "$DIR"
	say "run directory $DIR copied from the template in $(since "$t0") s"
}

apply_conf_extra() {
	local conf=$DIR/dc/etc/smb.conf
	sed -i '/^# BEGIN SAMBA_DC_CONF_EXTRA$/,/^# END SAMBA_DC_CONF_EXTRA$/d' "$conf"
	[ -n "${SAMBA_DC_CONF_EXTRA:-}" ] || return 0
	{ echo "# BEGIN SAMBA_DC_CONF_EXTRA"; printf '%s\n' "$SAMBA_DC_CONF_EXTRA" | sed 's/^[[:space:]]*/\t/'; echo "# END SAMBA_DC_CONF_EXTRA"; } >"$DIR/extra.conf"
	sed -i "/^\[global\]/r $DIR/extra.conf" "$conf"
}

write_client_files() {
	mkdir -p "$DIR/client"
	# The KDC is named by address, and rdns/canonicalisation are off: no lookup of the test
	# domain may reach the machine's real resolver.
	cat >"$DIR/krb5.conf" <<EOF
[libdefaults]
	default_realm = $REALM
	dns_lookup_realm = false
	dns_lookup_kdc = false
	rdns = false
	dns_canonicalize_hostname = false
	udp_preference_limit = 0
[realms]
	$REALM = {
		kdc = $ADDR
		admin_server = $ADDR
		kpasswd_server = $ADDR
	}
[domain_realm]
	.$DNSDOMAIN = $REALM
	$DNSDOMAIN = $REALM
EOF
	# The same with the KDCs found through DNS SRV records: for use inside `exec` only,
	# where /etc/resolv.conf names the DC.
	cat >"$DIR/krb5-dns.conf" <<EOF
[libdefaults]
	default_realm = $REALM
	dns_lookup_realm = false
	dns_lookup_kdc = true
	rdns = false
	dns_canonicalize_hostname = false
[domain_realm]
	.$DNSDOMAIN = $REALM
	$DNSDOMAIN = $REALM
EOF
	# smbclient/rpcclient with -s this file keep their state files out of /run/samba etc.
	cat >"$DIR/client.conf" <<EOF
[global]
	workgroup = $DOMAIN
	realm = $REALM
	client min protocol = SMB2_02
	lock directory = $DIR/client
	state directory = $DIR/client
	cache directory = $DIR/client
	private dir = $DIR/client
	pid directory = $DIR/client
	ncalrpc dir = $DIR/client/ncalrpc
	log file = $DIR/client/log.%m
EOF
	cat >"$DIR/ldap.conf" <<EOF
URI ldap://$ADDR
BASE $BASEDN
SASL_NOCANON on
TLS_CACERT $DIR/dc/private/tls/ca.pem
EOF
}

print_env() {
	local pass
	pass=$(cat "$DIR/adminpass")
	cat <<EOF
export SAMBA_DC_ADDR='$ADDR'
export SAMBA_DC_REALM='$REALM'
export SAMBA_DC_DNSDOMAIN='$DNSDOMAIN'
export SAMBA_DC_DOMAIN='$DOMAIN'
export SAMBA_DC_HOSTNAME='$FQDN'
export SAMBA_DC_BASEDN='$BASEDN'
export SAMBA_DC_ADMIN_USER='Administrator'
export SAMBA_DC_ADMIN_PASSWORD='$pass'
export SAMBA_DC_ADMIN_PRINCIPAL='administrator@$REALM'
export SAMBA_DC_DNS='$ADDR:53'
export SAMBA_DC_LDAP_URI='ldap://$ADDR'
export SAMBA_DC_LDAPS_URI='ldaps://$ADDR'
export SAMBA_DC_GC_URI='ldap://$ADDR:3268'
export SAMBA_DC_CLDAP='$ADDR:389/udp'
export SAMBA_DC_KDC='$ADDR:88'
export SAMBA_DC_TLS_CA='$DIR/dc/private/tls/ca.pem'
export SAMBA_DC_KRB5_CONFIG_DNS='$DIR/krb5-dns.conf'
export SAMBA_DC_CLIENT_CONF='$DIR/client.conf'
export SAMBA_DC_LDAPCONF='$DIR/ldap.conf'
export SAMBA_DC_RESOLV_CONF='$DIR/ns/resolv.conf'
export SAMBA_DC_HOSTS='$DIR/ns/hosts'
export SAMBA_DC_SMB_CONF='$DIR/dc/etc/smb.conf'
export SAMBA_DC_DIR='$DIR'
export SAMBA_DC_PID='$(cat "$DIR/samba.hostpid" 2>/dev/null)'
export KRB5_CONFIG='$DIR/krb5.conf'
export KRB5CCNAME='FILE:$DIR/ccache'
EOF
}

# ---------------------------------------------------------------- daemon
# The samba main process: the recorded host pid, when it is still samba and a child of the
# recorded unshare whose command line names our smb.conf (samba rewrites its own argv,
# unshare does not).
running_pid() {
	local s u
	s=$(cat "$DIR/samba.hostpid" 2>/dev/null) && u=$(cat "$DIR/unshare.hostpid" 2>/dev/null) || return 1
	[ -n "$s" ] && [ -n "$u" ] && [ "$(cat "/proc/$s/comm" 2>/dev/null)" = samba ] || return 1
	[ "$(awk '/^PPid:/{print $2}' "/proc/$s/status" 2>/dev/null)" = "$u" ] || return 1
	tr '\0' ' ' <"/proc/$u/cmdline" 2>/dev/null | grep -qF -- "exec $SAMBA -s $DIR/dc/etc/smb.conf " || return 1
	echo "$s"
}

start_daemon() {
	local upid='' spid=''
	ensure_mountpoints
	mkdir -p "$DIR/run" "$DIR/log" "$DIR/varlib" "$DIR/varcache"
	# -m: private mounts (resolv.conf, hosts, samba's default paths).  -p -f --mount-proc:
	# samba is pid 1 of its own pid namespace, so when it exits the kernel ends every helper
	# it left behind (samba-dcerpcd and the rpcd_* daemons detach and would outlive it).
	# --kill-child: should unshare itself be killed, samba gets SIGTERM.
	setsid unshare -m -p -f --mount-proc --propagation private --kill-child=TERM \
		sh -c "$(ns_prelude "$DIR" daemon) exec $SAMBA -s $DIR/dc/etc/smb.conf -F -M $MODEL" \
		</dev/null >"$DIR/log/samba.out" 2>&1 9>&- &
	for _ in $(seq 1 100); do
		upid=$(pgrep -f -- "--kill-child=TERM sh -c .*exec $SAMBA -s $DIR/dc/etc/smb.conf " | head -1) || true
		[ -n "$upid" ] && spid=$(cat "/proc/$upid/task/$upid/children" 2>/dev/null | awk '{print $1}')
		[ -n "${spid:-}" ] && [ "$(cat "/proc/$spid/comm" 2>/dev/null)" = samba ] && break
		spid=
		sleep 0.05
	done
	[ -n "${spid:-}" ] || { tail -20 "$DIR/log/samba.out" "$DIR/log/log.samba" >&2 2>/dev/null; die "samba did not start"; }
	echo "$upid" >"$DIR/unshare.hostpid"
	echo "$spid" >"$DIR/samba.hostpid"
	readlink "/proc/$spid/ns/pid" >"$DIR/samba.pidns"
}

# Ready = DNS SRV answers, the rootDSE answers, the admin gets a TGT and SMB takes a session.
wait_ready() {
	local t0 pass end
	t0=$(now)
	pass=$(cat "$DIR/adminpass")
	end=$(( $(date +%s) + TIMEOUT ))
	while :; do
		running_pid >/dev/null || { tail -30 "$DIR/log/samba.out" >&2; die "samba died while starting (logs: $DIR/log)"; }
		# every probe is bounded: a request sent while a service is still starting can hang
		# (the share list accepts NT1 too: a DC told "server max protocol = NT1" serves nothing newer)
		if [ -n "$(dig +short +time=1 +tries=1 @"$ADDR" "_ldap._tcp.dc._msdcs.$DNSDOMAIN" SRV 2>/dev/null)" ] &&
			timeout 1 ldapsearch -x -LLL -o nettimeout=1 -H "ldap://$ADDR" -b "" -s base dnsHostName >/dev/null 2>&1 &&
			printf '%s\n' "$pass" | KRB5_CONFIG=$DIR/krb5.conf KRB5CCNAME=FILE:$DIR/ccache timeout 2 kinit "administrator@$REALM" >/dev/null 2>&1 &&
			timeout 3 smbclient -s "$DIR/client.conf" --option='client min protocol=NT1' -L "//$ADDR" -U "$DOMAIN\\Administrator%$pass" >/dev/null 2>&1; then
			break
		fi
		[ "$(date +%s)" -lt "$end" ] || { stop_daemon; die "not ready after $TIMEOUT s (logs: $DIR/log)"; }
		sleep 0.2
	done
	say "samba ($MODEL) ready in $(since "$t0") s at $ADDR (pid $(cat "$DIR/samba.hostpid"))"
}

stop_daemon() {
	local p u
	p=$(running_pid) || { rm -f "$DIR/samba.hostpid" "$DIR/unshare.hostpid" "$DIR/samba.pidns"; return 0; }
	u=$(cat "$DIR/unshare.hostpid")
	# Signal samba itself, not unshare: it is pid 1 of its namespace.
	kill -TERM "$p" 2>/dev/null || true
	for _ in $(seq 1 200); do [ -d "/proc/$p" ] || break; sleep 0.05; done
	if [ -d "/proc/$p" ]; then
		say "samba $p ignored SIGTERM for 10 s: SIGKILL (the kernel then ends its pid namespace)"
		kill -KILL "$p" 2>/dev/null || true
	fi
	# As pid 1, samba's exit completes only once the kernel has killed and reaped every
	# other process of the namespace; unshare, its parent, exits right after.
	# (a zombie unshare has exited too: init reaps it in its own time)
	for _ in $(seq 1 100); do
		[ "$(cat "/proc/$u/comm" 2>/dev/null)" = unshare ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$u/status" 2>/dev/null || break
		sleep 0.05
	done
	rm -f "$DIR/samba.hostpid" "$DIR/unshare.hostpid" "$DIR/samba.pidns"
	say "stopped samba $p"
}

# ---------------------------------------------------------------- verify
# CLDAP "LDAP ping" in plain python (neither samba's code nor libldap involved): a UDP
# search of the rootDSE for the Netlogon attribute, decoding the
# NETLOGON_SAM_LOGON_RESPONSE_EX it returns.
cldap_ping_py() {
	$PY - "$ADDR" "$DNSDOMAIN" <<'EOF'
import socket, struct, sys
addr, dom = sys.argv[1], sys.argv[2].encode()
def tlv(tag, body):
    n = len(body)
    ln = bytes([n]) if n < 128 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([tag]) + ln + body
octets = lambda s: tlv(0x04, s)
flt = tlv(0xa0, tlv(0xa3, octets(b"DnsDomain") + octets(dom)) + tlv(0xa3, octets(b"NtVer") + octets(b"\x06\x00\x00\x00")))
req = tlv(0x63, octets(b"") + tlv(0x0a, b"\0") + tlv(0x0a, b"\0") + tlv(0x02, b"\0") + tlv(0x02, b"\0")
          + tlv(0x01, b"\0") + flt + tlv(0x30, octets(b"Netlogon")))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(3)
s.sendto(tlv(0x30, tlv(0x02, b"\x07") + req), (addr, 389))
data = s.recv(4096)
def rd(b, i):                       # -> tag, start of value, end of value
    tag, n = b[i], b[i + 1]; i += 2
    if n & 0x80:
        k = n & 0x7f; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return tag, i, i + n
_, i, _ = rd(data, 0)               # LDAPMessage
_, _, i = rd(data, i)               # messageID
tag, i, _ = rd(data, i); assert tag == 0x64, "no SearchResultEntry"
_, _, i = rd(data, i)               # objectName
_, i, _ = rd(data, i)               # attribute list
_, i, _ = rd(data, i)               # attribute
_, a, i = rd(data, i); assert data[a:i].lower() == b"netlogon"
_, i, _ = rd(data, i)               # SET of values
_, a, e = rd(data, i); nl = data[a:e]
op, flags = struct.unpack_from("<HxxI", nl, 0)
def name(off):
    out = []
    while True:
        n = nl[off]
        if n == 0: return ".".join(out), off + 1
        if n & 0xc0 == 0xc0:       # compression pointer, an offset from the start of the blob
            rest = name(((n & 0x3f) << 8) | nl[off + 1])[0]
            return ".".join(out + [rest]), off + 2
        out.append(nl[off + 1:off + 1 + n].decode()); off += 1 + n
off = 24; vals = []
for _ in range(8):
    v, off = name(off); vals.append(v)
keys = ["forest", "domain", "host", "netbios_domain", "netbios_host", "user", "dc_site", "client_site"]
print("opcode=%d flags=0x%08x" % (op, flags), " ".join("%s=%s" % kv for kv in zip(keys, vals)))
assert op == 23
EOF
}

verify() {
	local pass d=$DIR ok=0 bad=0 out
	running_pid >/dev/null || die "not running"
	pass=$(cat "$DIR/adminpass")
	export KRB5_CONFIG=$d/krb5.conf KRB5CCNAME=FILE:$d/verify.ccache
	check() {   # name, command...
		local n=$1; shift
		if out=$("$@" 2>&1); then ok=$((ok+1)); echo "ok    $n: $(echo "$out" | head -3 | tr '\n' ' ' | cut -c1-150)"
		else bad=$((bad+1)); echo "FAIL  $n: $(echo "$out" | tail -3 | tr '\n' ' ' | cut -c1-300)"; fi
	}
	has() { local pat=$1; shift; local o; o=$("$@" 2>&1) || { echo "$o"; return 1; }; echo "$o" | grep -E -- "$pat" || { echo "$o"; return 1; }; }
	check "dns SRV dc._msdcs" has "389 $FQDN" dig +short @"$ADDR" "_ldap._tcp.dc._msdcs.$DNSDOMAIN" SRV
	check "dns SRV kerberos/tcp" has "88 $FQDN" dig +short +tcp @"$ADDR" "_kerberos._tcp.$DNSDOMAIN" SRV
	check "dns SRV gc" has "3268 $FQDN" dig +short @"$ADDR" "_gc._tcp.$DNSDOMAIN" SRV
	check "dns A" has "^$ADDR\$" dig +short @"$ADDR" "$FQDN" A
	check "dns no forwarder" sh -c "! grep -qi '^[[:space:]]*dns forwarder' '$d/dc/etc/smb.conf'"
	check "ldap rootDSE" has "dnsHostName: $FQDN" ldapsearch -x -LLL -H "ldap://$ADDR" -b "" -s base dnsHostName defaultNamingContext
	check "gc rootDSE :3268" has "isGlobalCatalogReady: TRUE" ldapsearch -x -LLL -H "ldap://$ADDR:3268" -b "" -s base isGlobalCatalogReady
	check "cldap ping" has "opcode=23" cldap_ping_py
	if [ -n "${SAMBA_DC_CLDAP_PING:-}" ]; then
		check "cldap ping (liblber)" has "opcode=23 flags=0x" "$SAMBA_DC_CLDAP_PING" "$ADDR" "$DNSDOMAIN"
	fi
	check "kinit" sh -c "printf '%s\n' '$pass' | kinit administrator@$REALM >/dev/null && klist | grep krbtgt/$REALM@$REALM"
	check "ldaps simple bind" has "^dn: $BASEDN" env LDAPTLS_REQCERT=never ldapsearch -x -LLL -H "ldaps://$ADDR" -D "administrator@$DNSDOMAIN" -w "$pass" -b "$BASEDN" -s base dn
	check "ldap StartTLS + CA check" has "^dn: $BASEDN" "$0" exec env LDAPTLS_CACERT="$d/dc/private/tls/ca.pem" ldapsearch -ZZ -x -LLL -H "ldap://$FQDN" -D "administrator@$DNSDOMAIN" -w "$pass" -b "$BASEDN" -s base dn
	check "ldap GSSAPI" has "SASL SSF: 256" "$0" exec ldapsearch -Y GSSAPI -H "ldap://$FQDN" -b "$BASEDN" "(sAMAccountName=administrator)" dn
	check "gc GSSAPI :3268" has "CN=Administrator,CN=Users,$BASEDN" "$0" exec ldapsearch -Q -LLL -Y GSSAPI -H "ldap://$FQDN:3268" -b "" "(sAMAccountName=administrator)" dn
	check "kinit via DNS SRV" "$0" exec env KRB5_CONFIG="$d/krb5-dns.conf" KRB5CCNAME="FILE:$d/verify2.ccache" sh -c "printf '%s\n' '$pass' | kinit administrator >/dev/null && kvno ldap/$FQDN"
	check "smb3 share list (NTLMv2)" has "sysvol +Disk" smbclient -s "$d/client.conf" -m SMB3 -L "//$ADDR" -U "$DOMAIN\\Administrator%$pass"
	check "smb3_11 dialect" has "negotiated dialect\[SMB3_11\]" smbclient -s "$d/client.conf" --option='client min protocol=SMB3' -d4 "//$ADDR/netlogon" -U "Administrator%$pass" -c ls
	check "smb kerberos" has "$DNSDOMAIN +D" "$0" exec smbclient -s "$d/client.conf" --use-kerberos=required "//$FQDN/sysvol" -c ls
	check "rpc samr enumdomusers" has "user:\[krbtgt\]" rpcclient -s "$d/client.conf" -U "$DOMAIN\\Administrator%$pass" "$ADDR" -c enumdomusers
	check "rpc lsaquery" has "Domain Sid: S-1-5-21-" rpcclient -s "$d/client.conf" -U "$DOMAIN\\Administrator%$pass" "$ADDR" -c lsaquery
	rm -f "$d/verify.ccache" "$d/verify2.ccache"
	echo "$ok passed, $bad failed"
	[ "$bad" = 0 ]
}

# ---------------------------------------------------------------- read-only DC
# The read-only DC runs through the DC's own functions, with its run directory and
# address standing in for the DC's (DIR and ADDR are dynamically scoped locals).

rodc_running_pid() { local DIR=$RODC_DIR; running_pid; }

rodc_print_env() {
	cat <<EOF
export SAMBA_RODC_ADDR='$RODC_ADDR'
export SAMBA_RODC_HOSTNAME='$RODC_FQDN'
export SAMBA_RODC_NETBIOS_NAME='${RODC_HOST^^}'
export SAMBA_RODC_LDAP_URI='ldap://$RODC_ADDR'
export SAMBA_RODC_CLDAP='$RODC_ADDR:389/udp'
export SAMBA_RODC_SMB_CONF='$RODC_DIR/dc/etc/smb.conf'
export SAMBA_RODC_DIR='$RODC_DIR'
export SAMBA_RODC_PID='$(cat "$RODC_DIR/samba.hostpid" 2>/dev/null)'
EOF
}

# The DC's hosts file (the one of `exec` and SAMBA_DC_HOSTS) names the read-only DC too.
add_rodc_host() {
	local hosts=$DIR/ns/hosts
	grep -q "[[:space:]]$RODC_FQDN[[:space:]]" "$hosts" 2>/dev/null && return 0
	# appended in place: the file is bind-mounted into namespaces that are running
	printf '%s\t%s %s\n' "$RODC_ADDR" "$RODC_FQDN" "$RODC_HOST" >>"$hosts"
}

rodc_join() {
	local t0 pass r=$RODC_DIR account spns
	t0=$(now)
	pass=$(cat "$DIR/adminpass")
	rm -rf "$r"
	mkdir -p "$r/ns" "$r/run" "$r/log" "$r/varlib" "$r/varcache" "$r/dc"
	# Its resolver is the DC; its hosts file knows both DCs.
	printf 'nameserver %s\noptions timeout:1 attempts:2\nsearch %s\n' "$ADDR" "$DNSDOMAIN" >"$r/ns/resolv.conf"
	printf '127.0.0.1\tlocalhost %s\n::1\tlocalhost ip6-localhost\n%s\t%s %s\n%s\t%s %s\n' \
		"$(hostname)" "$ADDR" "$FQDN" "$HOST" "$RODC_ADDR" "$RODC_FQDN" "$RODC_HOST" >"$r/ns/hosts"
	write_seed "$r" "${RODC_HOST^^}" "$RODC_ADDR"
	ensure_mountpoints
	say "joining $RODC_FQDN at $RODC_ADDR to $REALM as a read-only DC into $r"
	if ! unshare -m --propagation private sh -c "$(ns_prelude "$r") exec /usr/bin/samba-tool domain join \
		'$DNSDOMAIN' RODC -s '$r/seed.conf' --targetdir='$r/dc' --server='$FQDN' \
		-U 'Administrator%$pass'" >"$r/join.log" 2>&1; then
		tail -20 "$r/join.log" >&2
		die "join failed (log: $r/join.log)"
	fi
	# A forwarder could only be the DC itself; with none every query stays on loopback.
	sed -i '/^[[:space:]]*dns forwarder[[:space:]]*=/d' "$r/dc/etc/smb.conf"
	# Directory clients ask for a ticket to its LDAP service.
	account="${RODC_HOST^^}\$"
	spns=$(/usr/bin/samba-tool spn list "$account" -H "$DIR/dc/private/sam.ldb" -s "$DIR/dc/etc/smb.conf" 2>&1) ||
		die "cannot list the SPNs of $account: $spns"
	if ! printf '%s\n' "$spns" | grep -qix "[[:space:]]*ldap/$RODC_FQDN"; then
		/usr/bin/samba-tool spn add "ldap/$RODC_FQDN" "$account" -H "$DIR/dc/private/sam.ldb" \
			-s "$DIR/dc/etc/smb.conf" >>"$r/join.log" 2>&1 || die "cannot add ldap/$RODC_FQDN to $account"
	fi
	add_rodc_host
	say "joined in $(since "$t0") s"
}

# Ready = its rootDSE answers on LDAP and it answers the LDAP ping.
rodc_wait_ready() {
	local t0 end
	t0=$(now)
	end=$(( $(date +%s) + TIMEOUT ))
	while :; do
		running_pid >/dev/null || { tail -30 "$DIR/log/samba.out" >&2; die "the read-only DC died while starting (logs: $DIR/log)"; }
		if timeout 1 ldapsearch -x -LLL -o nettimeout=1 -H "ldap://$ADDR" -b "" -s base dnsHostName 2>/dev/null | grep -qi "$RODC_FQDN" &&
			cldap_ping_py >/dev/null 2>&1; then
			break
		fi
		[ "$(date +%s)" -lt "$end" ] || { stop_daemon; die "the read-only DC is not ready after $TIMEOUT s (logs: $DIR/log)"; }
		sleep 0.2
	done
	say "read-only DC ($MODEL) ready in $(since "$t0") s at $ADDR (pid $(cat "$DIR/samba.hostpid"))"
}

rodc_start() {
	case $RODC_ADDR in
	127.*.*.*) [ "$RODC_ADDR" != "$ADDR" ] || die "SAMBA_RODC_ADDR must differ from the DC's address" ;;
	*) die "SAMBA_RODC_ADDR=$RODC_ADDR is not a loopback address (127.0.0.0/8)";;
	esac
	if rodc_running_pid >/dev/null; then
		say "the read-only DC is already running (pid $(rodc_running_pid))"
		rodc_print_env; return 0
	fi
	running_pid >/dev/null || die "the DC is not running: start it first"
	rodc_join
	local DIR=$RODC_DIR ADDR=$RODC_ADDR
	start_daemon
	rodc_wait_ready
	rodc_print_env
}

rodc_stop() { local DIR=$RODC_DIR; stop_daemon; }

# ---------------------------------------------------------------- main
cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
start)
	check_settings
	mkdir -p "$BASE"
	exec 9>"$BASE/.lock"; flock -w 300 9 || die "lock $BASE/.lock busy"
	if running_pid >/dev/null; then
		say "already running (pid $(running_pid))"
		print_env; exit 0
	fi
	ensure_template
	if [ "${SAMBA_DC_KEEP:-}" = 1 ] && [ -f "$DIR/dc/etc/smb.conf" ]; then
		write_ns_files "$DIR"; rm -f "$DIR/run/"*.pid
	else
		restore_run_dir
	fi
	release_template
	apply_conf_extra
	write_client_files
	start_daemon
	wait_ready
	(umask 077; print_env >"$DIR/env")   # holds the admin password
	cat "$DIR/env" ;;
stop)
	if [ -d "$BASE" ]; then exec 9>"$BASE/.lock"; flock -w 60 9 || true; fi
	! rodc_running_pid >/dev/null || rodc_stop
	stop_daemon ;;
status)
	if p=$(running_pid); then say "running, pid $p, dir $DIR"; exit 0; else say "not running"; exit 1; fi ;;
env)
	running_pid >/dev/null || die "not running"
	print_env ;;
exec)
	[ "${1:-}" = -- ] && shift
	[ $# -gt 0 ] || die "usage: $0 exec CMD..."
	[ -f "$DIR/ns/resolv.conf" ] || die "no run directory $DIR: start first"
	# export the DC's variables, except those the caller has set already
	if [ -f "$DIR/env" ]; then
		while IFS= read -r line; do
			v=${line#export }; v=${v%%=*}
			[ -n "${!v+x}" ] || eval "$line"
		done <"$DIR/env"
	fi
	exec unshare -m --propagation private sh -c "$(ns_prelude "$DIR") exec \"\$@\"" sh "$@" ;;
verify)
	verify ;;
rodc-start)
	check_settings
	mkdir -p "$BASE"
	exec 9>"$BASE/.lock"; flock -w 300 9 || die "lock $BASE/.lock busy"
	rodc_start ;;
rodc-stop)
	if [ -d "$BASE" ]; then exec 9>"$BASE/.lock"; flock -w 60 9 || true; fi
	rodc_stop ;;
rodc-status)
	if p=$(rodc_running_pid); then say "read-only DC running, pid $p, dir $RODC_DIR"; exit 0; else say "read-only DC not running"; exit 1; fi ;;
rodc-env)
	rodc_running_pid >/dev/null || die "the read-only DC is not running"
	rodc_print_env ;;
template)
	check_settings; mkdir -p "$BASE"
	exec 9>"$BASE/.lock"; flock -w 300 9
	lock_template
	build_template ;;
clean)
	"$0" stop
	rm -rf "$DIR"
	if [ "${1:-}" = --all ]; then lock_template; rm -rf "$TEMPLATE" "$TEMPLATE.tmp"; fi
	true ;;
*)
	sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
	exit 2 ;;
esac
