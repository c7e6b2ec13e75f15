#!/usr/bin/env bash
# The test command's check of the machine's fixed paths, on a target that
# writes /var/morvex: without its private host the check names the path and
# fails; with it (the fuzz programs' own) the check passes. Everything runs in
# a mount namespace of its own with an empty tmpfs over /var (the check and
# the targets run from copies in a tmpfs), so the machine's /var is never
# written.
#   hostcheck_test.sh HOST-PATHS-SCRIPT UNGUARDED-TARGET GUARDED-TARGET
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root"
  exit 77
fi
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: no mount namespace"
  exit 77
fi
stage=$(mktemp -d /tmp/hostcheck.XXXXXX)
trap 'rmdir "$stage" 2>/dev/null || true' EXIT
export stage
unshare --mount --propagation private bash -euo pipefail -c '
  host_paths=$1 unguarded=$2 guarded=$3
  mount -t tmpfs tmpfs "$stage"
  # Copies first: the checkout may lie under /var.
  cp "$host_paths" "$stage/host-paths.sh"
  cp "$unguarded" "$stage/unguarded"
  cp "$guarded" "$stage/guarded"
  host_paths=$stage/host-paths.sh
  mount -t tmpfs tmpfs /var
  echo /var/morvex >"$stage/list"
  export HOST_PATHS_LIST=$stage/list
  "$host_paths" snapshot "$stage/before"

  "$stage/guarded" >"$stage/guarded.out" 2>&1 || { cat "$stage/guarded.out"; echo "FAIL: the guarded target did not run"; exit 1; }
  "$host_paths" snapshot "$stage/after-guarded"
  if ! "$host_paths" compare "$stage/before" "$stage/after-guarded"; then
    echo "FAIL: the target on its private host changed the machine"
    exit 1
  fi

  "$stage/unguarded" >"$stage/unguarded.out" 2>&1
  "$host_paths" snapshot "$stage/after-unguarded"
  rc=0
  "$host_paths" compare "$stage/before" "$stage/after-unguarded" >"$stage/report" || rc=$?
  cat "$stage/report"
  if [ "$rc" -ne 1 ] || ! grep -q "^  /var/morvex (before: absent" "$stage/report" ||
     ! grep -q "^  /var/morvex/gid.idx (before: absent; after: f 644 " "$stage/report"; then
    echo "FAIL: the check did not name the paths the target wrote (exit $rc)"
    exit 1
  fi
  echo "ok: the check names what the unguarded target wrote and passes the guarded one"
' hostcheck "$@"
