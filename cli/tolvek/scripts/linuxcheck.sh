#!/bin/sh
# OSCHK and PATCH: is this a Linux release the agent supports.
. ./ch_tools.sh

# The kernel letter of Ubuntu revisions: "d" for a generic non-PAE kernel.
kernel_letter() {
    case "`uname -r 2>/dev/null`" in
        *pae*) echo s ;;
        *generic*) echo d ;;
        *) echo s ;;
    esac
}

# The value of a VAR=value line of a file, quotes removed.
file_value() {
    sed -n "s/^$1=//p" "$2" 2>/dev/null | head -1 | sed 's/^"\(.*\)"$/\1/; s/^'"'"'\(.*\)'"'"'$/\1/'
}

# The revision name from /etc/os-release.
os_release_revision() {
    NAME=`file_value NAME /etc/os-release`
    VERSION_ID=`file_value VERSION_ID /etc/os-release`
    major="${VERSION_ID%%.*}"
    case "$NAME" in
        "Amazon Linux AMI"*)
            digits=`echo "$VERSION_ID" | tr -cd '0-9' | cut -c1-6`
            if [ -n "$digits" ] && [ "$digits" -lt 201709 ] 2>/dev/null; then echo unknown; else echo amazon; fi ;;
        "Amazon Linux") echo "amazon$VERSION_ID" ;;
        CentOS*) echo "centos$VERSION_ID" ;;
        "Container Linux by CoreOS"*) echo "coreos$VERSION_ID" ;;
        "Red Hat Enterprise Linux Atomic Host"*) echo "rhelah$VERSION_ID" ;;
        Debian*)
            case "deb$VERSION_ID" in
                deb7*) echo unknown ;;
                *) echo "deb$VERSION_ID" ;;
            esac ;;
        Fedora*)
            case "$VERSION_ID" in
                2[0-8]*) echo unknown ;;
                *) echo "rhfc$VERSION_ID" ;;
            esac ;;
        "Linux Mint LMDE"*|openSUSE*|"Scientific Linux"*) echo unknown ;;
        "Oracle Linux"*) echo "oracle$major" ;;
        "Red Hat Enterprise Linux"*) echo "rhel$major" ;;
        SLED*) echo "sused$VERSION_ID" ;;
        SLES*) echo "suse$VERSION_ID" ;;
        Ubuntu*)
            if [ "`file_value DISTRIB_ID /etc/lsb-release`" = "LinuxMint" ]; then
                echo unknown
            else
                case "$VERSION_ID" in
                    14.*|15.*|16.10|17.*|18.10|19.*) echo unknown ;;
                    *) echo "ubuntu`kernel_letter`$VERSION_ID" ;;
                esac
            fi ;;
        XenServer*) echo "xen$major" ;;
        *) echo unknown ;;
    esac
}

# The revision name from the older release files.
legacy_revision() {
    if vmware -v 2>/dev/null | grep "VMware ESX" >/dev/null 2>&1 ||
       grep "VMware ESX Server" /etc/issue >/dev/null 2>&1 || [ -f /etc/vmware-release ]; then
        echo unknown
        return
    fi
    if [ -f /etc/enterprise-release ] || { [ -f /etc/redhat-release ] && [ -f /etc/oracle-release ]; }; then
        if [ -f /etc/enterprise-release ]; then text=`cat /etc/enterprise-release`; else text=`cat /etc/redhat-release`; fi
        case "$text" in
            *"Enterprise Linux"*"release 6"*) echo oracle6 ;;
            *) echo unknown ;;
        esac
        return
    fi
    if [ -f /etc/redhat-release ]; then
        text=`cat /etc/redhat-release`
        d=""
        case "$text" in *Client*) d=d ;; esac
        case "$text" in
            *"Enterprise Linux"*"release 5"*) echo "rhel${d}5" ;;
            *"Enterprise Linux"*"release 6"*) echo "rhel${d}6" ;;
            "CentOS Linux release 6"*|"CentOS release 6"*) echo centos6 ;;
            *"XenServer release 7"*xenenterprise*) echo xen7 ;;
            *) echo unknown ;;
        esac
        return
    fi
    if [ -f /etc/SuSE-release ]; then
        text=`cat /etc/SuSE-release`
        case "$text" in *open*) echo unknown; return ;; esac
        desktop=""
        case "$text" in *Desktop*) desktop=d ;; esac
        rpm -q sled-release >/dev/null 2>&1 && desktop=d
        version=`sed -n 's/^VERSION *= *//p' /etc/SuSE-release | head -1`
        while :; do
            case "$version" in *.0) version="${version%.0}" ;; *) break ;; esac
        done
        patchlevel=`sed -n 's/^PATCHLEVEL *= *//p' /etc/SuSE-release | head -1`
        case "$version" in
            8|8.*|9|9.*|10|10.*) echo unknown ;;
            11|11.*)
                case "$patchlevel" in
                    0|1) echo unknown ;;
                    *) echo "suse${desktop}11" ;;
                esac ;;
            *) echo unknown ;;
        esac
        return
    fi
    if [ -f /etc/UnitedLinux-release ]; then
        echo unknown
        return
    fi
    if [ -f /etc/lsb-release ]; then
        if [ "`file_value DISTRIB_ID /etc/lsb-release`" = "LinuxMint" ]; then
            echo unknown
            return
        fi
        release=`file_value DISTRIB_RELEASE /etc/lsb-release`
        year=`echo "$release" | cut -d. -f1 | tr -cd '0-9'`
        month=`echo "$release" | cut -s -d. -f2`
        [ -n "$year" ] || { echo unknown; return; }
        year=`echo "$year" | sed 's/^0*//'`
        [ -n "$year" ] || year=0
        if [ "$year" -lt 6 ] || [ "$year" -gt 15 ]; then
            echo unknown
            return
        fi
        letter=`kernel_letter`
        [ "$year" -ge 12 ] && letter=s
        if [ "$year" -eq 6 ]; then
            case "$month" in
                07*|08*|09*|1[0-2]*) year=7; month=04 ;;
                *) month=06 ;;
            esac
        else
            case "$month" in
                11*|12*) year=$((year + 1)); month=04 ;;
                01*|02*|03*|04*) month=04 ;;
                *) month=10 ;;
            esac
        fi
        rev="ubuntu$letter$year.$month"
        case "$rev" in
            ubuntud6.06|ubuntus6.06) echo unknown ;;
            ubuntu?7.*|ubuntu?8.*|ubuntu?9.*|ubuntu?1[0-5].*|ubuntu?16.10|ubuntu?17.*|ubuntu?18.10) echo unknown ;;
            *) echo "$rev" ;;
        esac
        return
    fi
    echo unknown
}

detect_revision() {
    if [ -f /etc/os-release ] || [ -L /etc/os-release ]; then
        os_release_revision
    else
        legacy_revision
    fi
}

verbose "Linux sanity checks"

UNAMEA=`uname -a 2>/dev/null`
begin_test OSCHK "Verify that this is a supported OS"
osrev=`detect_revision 2>/dev/null`
[ -n "$osrev" ] || osrev=unknown
if [ "$osrev" = "unknown" ]; then
    fatal
    comment "$UNAMEA is a version of Linux that is not supported"
    comment "by Virelant."
fi
end_test
verbose "uname says $UNAMEA"
verbose "osrev=$osrev"

begin_test PATCH "Linux patch check"
if [ -f /etc/redhat-release ]; then
    end_test
fi
