#!/bin/sh
# Stand-in of the NIS flush tool: records its arguments (one line per run in
# $BRINDLE_RECORD) and, for "-r", starts a fresh NIS daemon stand-in
# ($NIVARO_STANDIN) that writes its pid to $NIVARO_RESTART_PIDFILE.
echo "$*" >>"${BRINDLE_RECORD:?}"
if [ "${1:-}" = "-r" ]; then
  setsid "${NIVARO_STANDIN:?}" "${NIVARO_RESTART_PIDFILE:?}" </dev/null >/dev/null 2>&1 &
fi
exit 0
