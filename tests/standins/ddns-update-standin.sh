#!/bin/sh
# Stand-in of the dynamic DNS update tool for tests. It updates nothing: it
# records how it was started, one argument per line, into the file named by
# DDNS_STANDIN_RECORD (nothing is recorded when that is unset), and writes one
# line to standard output and one to standard error, so that a test can see
# where the tool's output went.
if [ -n "$DDNS_STANDIN_RECORD" ]; then
  : > "$DDNS_STANDIN_RECORD.part"
  for arg in "$@"; do
    printf '%s\n' "$arg" >> "$DDNS_STANDIN_RECORD.part"
  done
  mv "$DDNS_STANDIN_RECORD.part" "$DDNS_STANDIN_RECORD"
fi
echo "ddns-update-standin: $# arguments"
echo "ddns-update-standin: no server contacted" >&2
exit 0
