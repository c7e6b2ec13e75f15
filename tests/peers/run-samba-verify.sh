#!/bin/bash
# run-samba-verify.sh - the peer test of the test DC: start it, run `samba-dc.sh verify`,
# stop it again.  Exits 77 (reported by CTest as skipped) when the DC cannot run on this
# machine at all: not root, or samba not installed.  A DC that was already running when the
# test began is left running.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peer=$here/samba-dc.sh

skip() { echo "peer_samba_dc_verify: SKIPPED: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root (private mount and pid namespaces)"
missing=
for f in /usr/sbin/samba /usr/bin/samba-tool /usr/share/samba/setup; do
	[ -e "$f" ] || missing="$missing $f"
done
[ -z "$missing" ] || skip "samba is not installed (missing:$missing); install the project's packages with scripts/setup.sh"

was_running=0
"$peer" status 2>/dev/null && was_running=1
stop() { [ "$was_running" = 1 ] || "$peer" stop; }
trap stop EXIT
trap 'exit 143' TERM INT

env_lines=$("$peer" start) || { echo "peer_samba_dc_verify: the DC did not start" >&2; exit 1; }
eval "$env_lines"
"$peer" verify
