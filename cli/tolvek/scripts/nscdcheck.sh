#!/bin/sh
# NSCD: is the name service caching daemon running.
. ./ch_tools.sh

begin_test NSCD "Check if Name Service Caching Daemon is running"

running=0
if [ "`uname -s 2>/dev/null`" = "SunOS" ] && [ -x /usr/sbin/svcadm ]; then
    service=system/name-service/cache
    [ "`uname -r 2>/dev/null`" = "5.10" ] && service=system/name-service-cache
    if svcs "$service" 2>/dev/null | grep online >/dev/null 2>&1; then
        running=1
    fi
elif [ -x /usr/sbin/nscd ]; then
    if ps -e -o args 2>/dev/null | grep nscd | grep -v grep | grep -v nscdcheck | grep -v nscdrestart >/dev/null 2>&1; then
        running=1
    fi
elif [ -x /sbin/init.d/pwgr ]; then
    if ps -e -o args 2>/dev/null | grep pwgrd | grep -v grep >/dev/null 2>&1; then
        running=1
    fi
fi

if [ $running -eq 0 ]; then
    warning
    comment "Name Service Caching Daemon is not running"
fi
end_test
