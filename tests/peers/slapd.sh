#!/bin/bash
# slapd.sh - a disposable OpenLDAP directory server on a loopback address, for the peer
# tests.  Runs as root; nothing outside its own directory changes.
#
#   slapd.sh start     make a fresh directory (back_mdb, core, cosine and inetorgperson
#                      schemas), load the base entries and the LDIF files of SLAPD_LDIF,
#                      start slapd on ldap://ADDR/ and wait until it answers; prints
#                      `export VAR=...` lines on stdout, messages on stderr:
#                          eval "$(tests/peers/slapd.sh start)"
#   slapd.sh stop      stop it by its recorded pid and wait until it is gone
#   slapd.sh status    exit 0 when it is running
#
# Settings (environment):
#   SLAPD_ADDR     127.0.0.6         address to listen on (port 389)
#   SLAPD_DIR      a new mktemp dir  run directory: slapd.conf, the database, slapd.pid,
#                                    stats.log (the "stats" log level: one line per
#                                    operation, filters included); stop needs it
#   SLAPD_SUFFIX   dc=juvo,dc=test   naming context
#   SLAPD_LDIF                       LDIF files (blank-separated) loaded before the start
#   SLAPD_TIMEOUT  10                seconds to wait for readiness
#
# Server limits never apply to the rootdn, so the tests bind as the ordinary entry
# cn=tester,<suffix>, which has explicit limits: size 1000, and a paged search may return
# any number of entries in total (size.prtotal=unlimited), each page at most 1000.
# Exported: SLAPD_URI SLAPD_ADDR SLAPD_DIR SLAPD_SUFFIX SLAPD_USER SLAPD_PASSWORD
# SLAPD_ROOTDN SLAPD_ROOTPW SLAPD_PID SLAPD_LOG.  The passwords are random per start.
set -euo pipefail

ADDR=${SLAPD_ADDR:-127.0.0.6}
SUFFIX=${SLAPD_SUFFIX:-dc=juvo,dc=test}
TIMEOUT=${SLAPD_TIMEOUT:-10}
SLAPD=/usr/sbin/slapd
SLAPADD=/usr/sbin/slapadd

die() { echo "slapd.sh: $*" >&2; exit 1; }

randpw() { head -c 18 /dev/urandom | base64 | tr -d '/+=' ; }

start() {
  [ -x "$SLAPD" ] || die "slapd is not installed"
  local dir=${SLAPD_DIR:-}
  if [ -z "$dir" ]; then dir=$(mktemp -d /tmp/juvo-slapd.XXXXXX); fi
  mkdir -p "$dir/db"
  chmod 700 "$dir"
  local rootpw userpw
  rootpw=$(randpw)
  userpw=$(randpw)
  local first=${SUFFIX%%,*}
  first=${first#*=}
  local modpath=/usr/lib/ldap
  cat >"$dir/slapd.conf" <<EOF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
pidfile $dir/slapd.pid
argsfile $dir/slapd.args
modulepath $modpath
moduleload back_mdb
loglevel stats
sizelimit 500
database mdb
maxsize 1073741824
suffix "$SUFFIX"
rootdn "cn=admin,$SUFFIX"
rootpw $rootpw
directory $dir/db
limits dn.exact="cn=tester,$SUFFIX" size=1000 size.prtotal=unlimited
access to attrs=userPassword by anonymous auth by * none
access to * by * write
EOF
  chmod 600 "$dir/slapd.conf"
  cat >"$dir/base.ldif" <<EOF
dn: $SUFFIX
objectClass: dcObject
objectClass: organization
o: juvo test
dc: $first

dn: cn=tester,$SUFFIX
objectClass: person
cn: tester
sn: tester
userPassword: $userpw
EOF
  "$SLAPADD" -q -f "$dir/slapd.conf" -l "$dir/base.ldif" >"$dir/slapadd.log" 2>&1 ||
    die "slapadd of the base entries failed: $(cat "$dir/slapadd.log")"
  local f
  for f in ${SLAPD_LDIF:-}; do
    "$SLAPADD" -q -f "$dir/slapd.conf" -l "$f" >>"$dir/slapadd.log" 2>&1 ||
      die "slapadd of $f failed: $(tail -5 "$dir/slapadd.log")"
  done
  # -d keeps slapd in the foreground with its log on stderr: the stats lines go to a
  # file the tests read; the shell records the pid.
  "$SLAPD" -f "$dir/slapd.conf" -h "ldap://$ADDR/" -d stats </dev/null >"$dir/stats.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/run.pid"
  local i=0
  while ! ldapsearch -x -H "ldap://$ADDR/" -b "" -s base -LLL namingContexts >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then die "slapd ended: $(tail -5 "$dir/stats.log")"; fi
    i=$((i + 1))
    [ $i -le $((TIMEOUT * 10)) ] || { kill "$pid" 2>/dev/null || true; die "slapd did not answer in ${TIMEOUT}s"; }
    sleep 0.1
  done
  cat <<EOF
export SLAPD_URI=ldap://$ADDR/
export SLAPD_ADDR=$ADDR
export SLAPD_DIR=$dir
export SLAPD_SUFFIX='$SUFFIX'
export SLAPD_USER='cn=tester,$SUFFIX'
export SLAPD_PASSWORD='$userpw'
export SLAPD_ROOTDN='cn=admin,$SUFFIX'
export SLAPD_ROOTPW='$rootpw'
export SLAPD_PID=$pid
export SLAPD_LOG=$dir/stats.log
EOF
}

stop() {
  local dir=${SLAPD_DIR:-}
  [ -n "$dir" ] && [ -f "$dir/run.pid" ] || die "SLAPD_DIR names no running server"
  local pid
  pid=$(cat "$dir/run.pid")
  # A stopped server (SIGSTOP in a test) must be continued to see the TERM.
  kill -CONT "$pid" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  local i=0
  while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 50 ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    [ $i -le 100 ] || break
    sleep 0.1
  done
  rm -f "$dir/run.pid"
}

status() {
  local dir=${SLAPD_DIR:-}
  [ -n "$dir" ] && [ -f "$dir/run.pid" ] && kill -0 "$(cat "$dir/run.pid")" 2>/dev/null
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
