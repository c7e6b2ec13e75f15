#!/bin/sh
# Stand-in of the product family's Samba information script, run as
#   samba_info.sh <base path> -b|-v|-c
# with an empty environment. It prints the canned text <base path>/build.out,
# version.out or config.out when the file exists, else what Debian's Samba
# tools print: smbd -b, smbstatus -V, or testparm -s on the member
# configuration <base path>/smb.conf. Each run appends its option to
# <base path>/runs.
exec 2>/dev/null </dev/null
base=$1
case "$2" in
  -b) canned=build ;;
  -v) canned=version ;;
  -c) canned=config ;;
  *) exit 2 ;;
esac
[ -d "$base" ] && echo "$2" >>"$base/runs"
[ -f "$base/$canned.out" ] && exec /bin/cat "$base/$canned.out"
case "$2" in
  -b) exec /usr/sbin/smbd -b ;;
  -v) exec /usr/bin/smbstatus -V ;;
  -c) exec /usr/bin/testparm -s "$base/smb.conf" ;;
esac
