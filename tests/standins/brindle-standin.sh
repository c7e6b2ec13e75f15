#!/bin/sh
# Stand-in of the NIS flush tool: records its arguments (one line per run in
# $BRINDLE_RECORD) and, for "-r", starts a fresh NIS daemon stand-in
# ($NIVARO_STANDIN) that writes its pid to $NIVARO_RESTART_PIDFILE.
# The record is written beside itself and renamed into place, so that a
# reader sees it either as before this run or with this run's line whole.
record="${BRINDLE_RECORD:?}"
{
  cat "$record" 2>/dev/null
  echo "$*"
} >"$record.$$" && mv -f "$record.$$" "$record"
if [ "${1:-}" = "-r" ]; then
  setsid "${NIVARO_STANDIN:?}" "${NIVARO_RESTART_PIDFILE:?}" </dev/null >/dev/null 2>&1 &
fi
exit 0
