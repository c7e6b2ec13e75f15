#!/bin/sh
# SAMBA: is an installed Samba configured in a way that clashes with the agent.
. ./ch_tools.sh

begin_test SAMBA "Inspecting Samba installation"

PATH="$PATH:/bin:/usr/bin:/sbin:/usr/sbin:/usr/local/bin:/usr/local/sbin:/usr/local/samba/bin:/opt/quest/bin:/usr/share/samba/bin:/opt/samba/bin:/usr/samba/bin:/opt/bin:/opt/olvanti/samba/bin"
export PATH

SMBSTATUS=`command -v smbstatus 2>/dev/null`
case "$SMBSTATUS" in
    /*) ;;
    *)
        verbose 'Samba not found in $PATH.'
        end_test
        exit 0
        ;;
esac

SMBVER=`"$SMBSTATUS" -V 2>/dev/null`
case "$SMBVER" in
    *Version*) ;;
    *) SMBVER="Version 2.XX" ;;
esac
verbose "Found Samba version $SMBVER."

if echo "$SMBVER" | grep -i zav >/dev/null 2>&1; then
    end_test
    exit 0
fi

if testparm -s 2>/dev/null | tr 'A-Z' 'a-z' | grep 'security[[:blank:]]*=[[:blank:]]*\(ads\|server\)' >/dev/null 2>&1; then
    ornbax=/usr/share/morvex/sbin/ornbax
    if [ -x "$ornbax" ]; then
        out=`"$ornbax" -v 2>/dev/null`
        level=`echo "$out" | awk '{print $5}' | tr -cd '0-9'`
        if [ -n "$level" ] && [ "$level" -ge 530000 ] 2>/dev/null; then
            verbose "Found $out"
            end_test
            exit 0
        fi
    fi
    warning
    comment "The installed version of Samba is configured for ADS or SERVER "
    comment "security mode and may be incompatible with Virelant. "
    comment "We suggest you install Olvanti's Tessemar v.5.3.0 which is optimized for "
    comment "interoperability with both Virelant and Active Directory."
fi
end_test
