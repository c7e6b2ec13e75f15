#!/bin/sh
# SSH: is the local sshd a version and configuration that AD users can log
# in through (PAM and challenge-response).
. ./ch_tools.sh

# The version number of a text like "OpenSSH_3.6.1p2,":
# ((major * 100 + minor) * 100 + revision) * 100 + port level.
ssh_version_number() {
    v="${1##*_}"
    v="${v%%[ ,-]*}"
    [ -n "$v" ] || v="0.0"
    case "$v" in
        *p*) port="${v#*p}"; base="${v%%p*}" ;;
        *) port=0; base="$v" ;;
    esac
    port=`echo "$port" | tr -cd '0-9'`
    [ -n "$port" ] || port=0
    major=`echo "$base" | cut -d. -f1 | tr -cd '0-9'`
    minor=`echo "$base" | cut -s -d. -f2 | tr -cd '0-9'`
    rev=`echo "$base" | cut -s -d. -f3 | tr -cd '0-9'`
    echo $(( (((${major:-0} * 100) + ${minor:-0}) * 100 + ${rev:-0}) * 100 + port ))
}

begin_test SSH "SSHD version and configuration"
check_temp_dir

PATH="/usr/share/morvex/sbin:/sbin:/usr/sbin:/usr/local/sbin:$PATH"
export PATH
SSHD=`command -v sshd 2>/dev/null`
case "$SSHD" in
    /*) ;;
    *)
        warning
        comment "OpenSSH was detected to be installed, but sshd was not"
        comment 'found in $PATH. You should set $PATH to include the'
        comment "location where sshd is installed."
        end_test
        exit 0
        ;;
esac

verbose "inspecting OS type"
case "$MACHTYPE" in
    *-apple-*)
        note
        comment "Currently running on $MACHTYPE"
        end_test
        exit 0
        ;;
esac

verbose "inspecting ssh configuration"
SSH=`"$SSHD" -v 2>&1 | grep -i openssh | head -1`
indent
verbose "sshd -v says $SSH"
case "$SSH" in
    *Olvanti*)
        end_test
        exit 0
        ;;
esac

SSH=`echo "$SSH" | tr ' ' '\n' | grep -i '^openssh' | head -1`
note
comment "You are running $SSH."

SSHD_CONFIG=""
for dir in /etc /etc/ssh /usr/local/etc /opt/ssh/etc; do
    if [ -f "$dir/sshd_config" ]; then
        SSHD_CONFIG="$dir/sshd_config"
        break
    fi
done
if [ -z "$SSHD_CONFIG" ]; then
    warning
    comment "Cannot locate the sshd_config file."
    end_test
    exit 0
fi
if [ ! -r "$SSHD_CONFIG" ]; then
    warning
    if [ "`id -u`" = "0" ]; then
        comment "Cannot read $SSHD_CONFIG."
    else
        comment "Cannot read $SSHD_CONFIG, you should run tolvek as root."
    fi
    end_test
    exit 0
fi

case "`uname -a 2>/dev/null`" in
    AIX*)
        end_test
        exit 0
        ;;
esac

version=`ssh_version_number "$SSH"`
# A fresh name in the run's temporary base: nothing planted there is written.
test_conf=`mktemp "$TOLVEK_TMP_DIR/sshd.conf.XXXXXX" 2>/dev/null`
if [ -z "$test_conf" ]; then
    end_test
    exit 0
fi
echo "ChallengeResponseAuthentication yes" > "$test_conf"
if [ "$version" -gt `ssh_version_number OpenSSH_3.6.1p2` ]; then
    echo "UsePAM yes" >> "$test_conf"
else
    echo "PAMAuthenticationViaKbdInt yes" >> "$test_conf"
fi
if ! "$SSHD" -t -f "$test_conf" >/dev/null 2>&1; then
    rm -f "$test_conf"
    warning
    comment ""
    comment "Your OpenSSH was not built with PAM support. In order"
    comment "for Active Directory users to be able to log in, you"
    comment "should use an OpenSSH that supports PAM."
    end_test
    exit 0
fi
rm -f "$test_conf"

pam=0
auth=0
value=`tr 'A-Z' 'a-z' < "$SSHD_CONFIG" | grep '^usepam[[:blank:]]' | tail -1 | awk '{print $2}'`
case "$value" in
    y*) pam=1 ;;
    n*) pam=-10 ;;
esac
value=`tr 'A-Z' 'a-z' < "$SSHD_CONFIG" | grep '^challengeresponseauthentication[[:blank:]]' | tail -1 | awk '{print $2}'`
case "$value" in
    y*) auth=0 ;;
    n*) auth=-10 ;;
esac
sum=$((pam + auth))
limit=`ssh_version_number OpenSSH_3.7.1p1`
if [ $sum -ne 1 ]; then
    if [ "$version" -gt "$limit" ] || [ $sum -lt 0 ]; then
        warning
        comment ""
        comment "This version of OpenSSH does not seem to be configured for PAM,"
        comment "ChallengeResponse and Kerberos/GSSAPI support."
        comment "To get Active Directory users to successfully login,"
        comment "you need to configure your OpenSSH with the following options:"
        comment "(display the ones we identified were not set)"
        comment "ChallengeResponseAuthentication yes"
        comment "UsePAM Yes"
        comment ""
        comment "Olvanti provides a version of OpenSSH that's configured properly"
        comment "to allow AD users to login and provides Kerberos GSSAPI support."
    fi
fi
end_test
