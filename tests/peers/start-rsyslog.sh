#!/bin/sh
# Starts a private rsyslogd for the tests of the syslog destination. It must
# run inside the caller's private mount namespace: /dev gets an overlay whose
# upper layer is a tmpfs, so the daemon's /dev/log socket never touches the
# machine's own /dev. Every message is written to SCRATCH/messages as
#   facility|severity|tag|message
# Usage: start-rsyslog.sh SCRATCH     (prints the daemon's pid when it listens)
set -eu

scratch=${1:?usage: start-rsyslog.sh SCRATCH}
rsyslogd=$(command -v rsyslogd || echo /usr/sbin/rsyslogd)
[ -x "$rsyslogd" ] || { echo "rsyslogd is not installed" >&2; exit 3; }

if [ "$(readlink /proc/self/ns/mnt)" = "$(readlink /proc/1/ns/mnt)" ]; then
  echo "refusing to mount over /dev outside a private mount namespace" >&2
  exit 2
fi

mkdir -p "$scratch/dev-overlay"
mount -t tmpfs tmpfs "$scratch/dev-overlay"
mkdir "$scratch/dev-overlay/upper" "$scratch/dev-overlay/work"
mount -t overlay overlay \
  -o "lowerdir=/dev,upperdir=$scratch/dev-overlay/upper,workdir=$scratch/dev-overlay/work" /dev
rm -f /dev/log

cat >"$scratch/rsyslog.conf" <<CONF
global(workDirectory="$scratch")
module(load="imuxsock" SysSock.Name="/dev/log" SysSock.RateLimit.Interval="0")
template(name="juvoTest" type="string"
         string="%syslogfacility-text%|%syslogseverity-text%|%syslogtag%|%msg%\n")
*.* action(type="omfile" file="$scratch/messages" template="juvoTest")
CONF

"$rsyslogd" -n -f "$scratch/rsyslog.conf" -i "$scratch/rsyslogd.pid" \
  </dev/null >"$scratch/rsyslogd.out" 2>&1 &
pid=$!

i=0
while [ ! -S /dev/log ]; do
  i=$((i + 1))
  if [ $i -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "rsyslogd did not start:" >&2
    cat "$scratch/rsyslogd.out" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep 0.05
done
echo "$pid"
