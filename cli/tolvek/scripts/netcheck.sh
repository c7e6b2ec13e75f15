#!/bin/sh
# NSHOSTS: does the hosts line of the name-service switch use DNS.
. ./ch_tools.sh
set -f

aix=0
[ "`uname -s 2>/dev/null`" = "AIX" ] && aix=1
if [ $aix -eq 1 ]; then
    FILE=/etc/netsvc.conf
else
    FILE=/etc/nsswitch.conf
fi

begin_test NSHOSTS "Check hosts line in $FILE "

words=""
judge=1
if [ $aix -eq 1 ] && [ -n "$NSORDER" ]; then
    words=`echo "$NSORDER" | tr ',' ' '`
else
    count=`grep -c '^[ 	]*hosts' "$FILE" 2>/dev/null`
    [ -n "$count" ] || count=0
    if [ "$count" -gt 1 ]; then
        warning
        comment "Multiple lines for hosts have been detected in $FILE"
        comment "Only the last one will be inspected"
    fi
    if [ "$count" -eq 0 ] && [ $aix -eq 1 ]; then
        judge=0
    fi
    line=`grep '^[ 	]*hosts' "$FILE" 2>/dev/null | tail -1`
    words=`echo "$line" | tr ',=' '  '`
fi

if [ $judge -eq 1 ]; then
    found=0
    for w in $words; do
        case "$w" in
            dns) found=1 ;;
            bind|bind4) [ $aix -eq 1 ] && found=1 ;;
        esac
    done
    if [ $found -eq 0 ]; then
        fatal
        comment "tolvek needs dns to resolve hosts"
        if [ $aix -eq 1 ]; then
            comment "Please add bind to the hosts line in $FILE or global"
            comment "environment variable NSORDER ."
        else
            comment "Please add dns to the hosts line in $FILE ."
        fi
    fi
fi
end_test
