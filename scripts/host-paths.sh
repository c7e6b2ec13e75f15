#!/usr/bin/env bash
# The machine's own fixed paths (scripts/fixed-paths.txt), listed so that a
# run can show it left them as they were.
#
#   host-paths.sh snapshot FILE          writes one line per path and per
#                                        file below a listed directory: its
#                                        type, mode, owner, size and the
#                                        SHA-256 of its content ("absent"
#                                        when it is not there)
#   host-paths.sh compare BEFORE AFTER   exit 0 when both agree; otherwise
#                                        names every path that differs and
#                                        exits 1
#
# HOST_PATHS_LIST names another list (the check's own test uses one).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${HOST_PATHS_LIST:-$here/fixed-paths.txt}

describe() {
  local path=$1
  if [ ! -e "$path" ] && [ ! -L "$path" ]; then
    printf '%s\tabsent\n' "$path"
    return
  fi
  # Every entry below a directory, the directory itself first; the access
  # and change times are left out (a read is no change).
  find "$path" -xdev -printf '%p\t%y %m %U:%G %s %l\n' 2>/dev/null | LC_ALL=C sort | while IFS=$'\t' read -r p meta; do
    if [ -f "$p" ] && [ ! -L "$p" ]; then
      sum=$(sha256sum <"$p" 2>/dev/null | cut -d' ' -f1) || sum=unreadable
      printf '%s\t%s %s\n' "$p" "$meta" "$sum"
    else
      printf '%s\t%s\n' "$p" "$meta"
    fi
  done
}

case ${1:-} in
  snapshot)
    out=${2:?snapshot FILE}
    : >"$out"
    grep -v '^\s*#' "$list" | grep -v '^\s*$' | while read -r path; do describe "$path"; done >>"$out"
    ;;
  compare)
    before=${2:?compare BEFORE AFTER}
    after=${3:?compare BEFORE AFTER}
    # The paths whose lines differ, each once, in order.
    changed=$(diff <(LC_ALL=C sort "$before") <(LC_ALL=C sort "$after") | sed -n 's/^[<>] \([^\t]*\)\t.*/\1/p' |
              LC_ALL=C sort -u) || true
    if [ -z "$changed" ]; then
      exit 0
    fi
    echo "The run changed the machine's own fixed paths:"
    while read -r p; do
      b=$(awk -F'\t' -v p="$p" '$1 == p { print $2 }' "$before")
      a=$(awk -F'\t' -v p="$p" '$1 == p { print $2 }' "$after")
      printf '  %s (before: %s; after: %s)\n' "$p" "${b:-absent}" "${a:-absent}"
    done <<<"$changed"
    exit 1
    ;;
  *)
    echo "usage: host-paths.sh snapshot FILE | compare BEFORE AFTER" >&2
    exit 2
    ;;
esac
