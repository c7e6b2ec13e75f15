#!/usr/bin/env python3
"""Reads the serialised form of a directory object, independently of the C++ code.

Usage: adobject_reader.py FILE

Prints one line for the header and one line per record, in the order of the
offset table:

    header acquired=<u32> guid=<32 hex digits> usn=<i64> flags=<u32> count=<N>
    record offset=<offset> name=<field> values=<field>,<field>,...

where a field is "i<index>:<hex of the dictionary text>" for a dictionary-coded
text and "b:<hex of the bytes>" for a text written with its bytes ("values="
stays empty for a record without values). The whole layout is checked on the
way: header present, table inside the bytes, records back to back in table
order after the table, names sorted and distinct, the last record ending at
the end, indexes inside the dictionary. A damaged form prints "error: ..." on
standard error and exits with status 2.
"""

import struct
import sys

HEADER_SIZE = 36

# The 531 dictionary texts in index order; index 122 is never written.
DICTIONARY = [
    "$VornGroupVersion2", "$VornGroupVersion3", "$VornGroupVersion4", "$VornUserVersion2", "$VornUserVersion3",
    "$VornUserVersion4", "/bin/bash", "/bin/csh", "/bin/ksh", "/bin/sh",
    "FALSE", "False", "Group", "Person", "Service-Connection-Point",
    "TRUE", "True", "_Account_locked", "_KelvardProcessElapseTime", "_Admgroups",
    "_Admin", "_Adms", "_Aix_flags", "_AltKey", "_AltPasswordHash",
    "_AttrHash", "_Auditclasses", "_Auth1", "_Auth2", "_Capabilities",
    "_ComputerEnabled", "_ComputerUpTime", "_Computers", "_ConnectorUpdateTime", "_Core",
    "_Core_compress", "_Core_hard", "_Core_name", "_Core_namng", "_Core_path",
    "_Core_pathname", "_Cpu", "_CurrentConnector", "_CurrentDC", "_DCList",
    "_DCUpdateTime", "_DSobjectType", "_Daemon", "_Data", "_Data_hard",
    "_Dce_export", "_DefaultGid", "_DefaultHome", "_DefaultShell", "_Default_roles",
    "_Defsl", "_Deftl", "_Description", "_Dictionlist", "_DirectGroupMembers",
    "_DirectGroupMembersGuid", "_DomainName", "_Effsl", "_Efftl", "_Efs_admin_access",
    "_Efs_admin_change_by_user", "_Efs_file_algo", "_Efs_ks_access", "_Efs_ks_algo", "_Efs_ks_mode",
    "_ExpandedADMembers", "_Expires", "_ExtensionsApplied", "_ExtensionsFilter", "_FakeObject",
    "_Foreign", "_ForestName", "_Fsize", "_Fsize_hard", "_GCList",
    "_GECOS", "_GUID", "_Gid", "_GidNext", "_GroupMembership",
    "_HistExpire", "_HistSize", "_HomeDirectory", "_Hostsallowedlogin", "_Hostsdeniedlogin",
    "_Hpux_u_acct_expire", "_Hpux_u_bootauth", "_Hpux_u_exp", "_Hpux_u_genchars", "_Hpux_u_genletters",
    "_Hpux_u_genpwd", "_Hpux_u_life", "_Hpux_u_llogin", "_Hpux_u_lock", "_Hpux_u_maxlen",
    "_Hpux_u_maxtries", "_Hpux_u_minchg", "_Hpux_u_nullpw", "_Hpux_u_numunsuclog", "_Hpux_u_pickpw",
    "_Hpux_u_pw_expire_warning", "_Hpux_u_pwchanger", "_Hpux_u_restrict", "_Hpux_u_succhg", "_Hpux_u_suclog",
    "_Hpux_u_suctty", "_Hpux_u_tod", "_Hpux_u_unsucchg", "_Hpux_u_unsuclog", "_Hpux_u_unsuctty",
    "_JBossEnabled", "_JoinTime", "_KerberosName", "_Lasthost", "_Lasttime",
    "_Lasttty", "_Lastup", None, "_Limits", "_LoginRetries",
    "_LoginShell", "_LoginTimes", "_Loginchk", "_MSPAMTGTExpireTime", "_ManagedBy",
    "_MapGecos", "_MapGroupId", "_MapHomeDirectory", "_MapLoginShell", "_MapNisDomain",
    "_MapUserGid", "_MapUserId", "_MapUserName", "_MasterDC", "_MaxEXpired",
    "_MaxRepeats", "_Maxage", "_Maxcl", "_Maxsl", "_Maxtl",
    "_Maxulogs", "_Members", "_MembersBkup", "_MembersDN", "_MembersGuid",
    "_MembersOvrd", "_MembershipAcquired", "_MembershipOver", "_MinAlpha", "_MinDiff",
    "_MinDigit", "_MinLen", "_MinLowerAlpha", "_MinOther", "_MinSpecialChar",
    "_MinUpperrAlpha", "_Minage", "_Mincl", "_Minsl", "_Mintl",
    "_NestedGroups", "_NisDomain", "_Nofiles", "_Nofiles_hard", "_Nproc",
    "_Nproc_hard", "_NtlmName", "_ObjRefreshedFromAD", "_ObjectExpireTime", "_ObjectExtended",
    "_ObjectExtendedLast", "_OverriddenId", "_OverriddenName", "_ParentLink", "_PartialUserInfo",
    "_PreferredSite", "_Projects", "_PwSync", "_PwdChecks", "_PwdWarnTime",
    "_Rcmds", "_Registry", "_Required", "_Rloginchk", "_Roles",
    "_Rss", "_Rss_hard", "_SID", "_Schema", "_ShellEnabled",
    "_Sl", "_Stack", "_Stack_hard", "_State", "_SubGroups",
    "_SubGroupsIncompletelyExpanded", "_SubnetSite", "_Suchk", "_Sugroups", "_SysRights",
    "_SysRightsAcquired", "_SysRightsFromUserGroups", "_Sysenv", "_System", "_Telnetchk",
    "_Threads", "_Threads_hard", "_Tl", "_TomcatEnabled", "_Tpath",
    "_Tty", "_Uactivity", "_Uid", "_UidNext", "_Ulasthost",
    "_Ulasttime", "_Ulogcnt", "_Umask", "_UnixMembershipAcquired", "_UnixName",
    "_UnixnameOver", "_Upn", "_UserCpu", "_UserCpu_hard", "_UserRealName",
    "_UserRealShell", "_Usrenv", "_Utocount", "_WebLogicEnabled", "_WebSphereEnabled",
    "_ZoneGuid", "_ZoneName", "_ZonePwSync", "_ZoneVisible", "_aliasMembers",
    "_aliasName", "_alternateDomains", "_attributeSum", "_auUserAlways", "_auUserName",
    "_auUserNever", "_auditFlag", "_auditId", "_authAttrAttr", "_authAttrLongDesc",
    "_authAttrName", "_authAttrRes1", "_authAttrRes2", "_authAttrShortDesc", "_automountComment",
    "_automountInfo", "_automountKey", "_automountMapName", "_bootparamsDesc", "_bootparamsName",
    "_vornldapFilter", "_cloudConnectorPort", "_cloudConnectorSite", "_cloudIWAEnabled", "_cloudIWAHostname",
    "_cloudIWAHttpPort", "_cloudIWAHttpsPort", "_cloudIWAUseHttps", "_cloudProxyFQDN", "_cloudProxySCP",
    "_cloudTenantID", "_cloudURL", "_cloudWebProxy", "_cloudWebProxyEnabled", "_computerGroupsSidList",
    "_dcClosestSite", "_dcFlags", "_dcGood", "_dcLastResponseTime", "_dcLastSniff",
    "_dcNBDomainName", "_dcSite", "_dcType", "_dcVersion", "_dead",
    "_depth", "_dn", "_dnsName", "_etherAddr", "_etherName",
    "_execAttrAttr", "_execAttrId", "_execAttrName", "_execAttrPolicy", "_execAttrRes1",
    "_execAttrRes2", "_execAttrType", "_extendedObjUSN", "_failedAuthCount", "_groupDNList",
    "_groupSidList", "_groupSidListPAC", "_groupSidListPACFromUser", "_groupSidListPkinit", "_groupSidListPkinitExpireTime",
    "_hashTimestamp", "_hostAliases", "_hostIpaddr", "_hostName", "_lastSweep",
    "_lockOutTime", "_marker", "_maxPwdAge", "_maxPwdAgeDisplay", "_minPwdAge",
    "_negativeResponse", "_netAliases", "_netName", "_netNet", "_netmaskMask",
    "_netmaskName", "_ngrADGroups", "_ngrAllTriples", "_ngrMemberGroups", "_ngrName",
    "_ngrTriples", "_nisDomain", "_nssEntryInvalid", "_objectCategory", "_pACFromUserExpireTime",
    "_passwordHash", "_passwordSalt", "_pr_login_params", "_preferAdLogin", "_prfd_encrypt",
    "_prfd_uid", "_primaryGroup", "_printerAliases", "_printerDesc", "_printerName",
    "_profAttrAttr", "_profAttrDesc", "_profAttrName", "_profAttrRes1", "_profAttrRes2",
    "_projectAttr", "_projectComment", "_projectGroups", "_projectName", "_projectProjid",
    "_projectUsers", "_protoAliases", "_protoName", "_protoNumber", "_pwdChangeWarn",
    "_requiredGIDs", "_requiredGroups", "_rpcAliases", "_rpcName", "_rpcNumber",
    "_searchGuidList", "_searchSidList", "_searchSidListPopulated", "_server", "_serviceAliases",
    "_serviceName", "_servicePort", "_serviceProto", "_shadowExpire", "_shadowFlag",
    "_shadowInactive", "_shadowLastChange", "_shadowMax", "_shadowMin", "_shadowWarning",
    "_ticketUsn", "_unixGIDs", "_unixGroups", "_unknownSidList", "_updateMembershipNeeded",
    "_userAttrAttr", "_userAttrName", "_userAttrQualifier", "_userAttrRes1", "_userAttrRes2",
    "_userPassword", "_userPrincipalName", "_userSalt", "_userServiceTicket", "_version",
    "_workflow", "_zone", "_zoneBase", "_zoneCloudURL", "_zoneTenantID",
    "accountExpires", "adminDescription", "altSecurityIdentities", "app_enabled:False", "app_enabled:True",
    "badPasswordTime", "badPwdCount", "canonicalName", "cn", "dNSHostName",
    "defaultNamingContext", "department", "description", "displayName", "distinguishedName",
    "flags", "flatName", "foreign:False", "foreign:True", "gecos",
    "gidNumber", "givenName", "group", "groupType", "highestCommittedUSN",
    "homeDirectory", "homeDrive", "keywords", "lastLogon", "ldapServiceName",
    "localPolicyFlags", "lockoutTime", "loginShell", "logonCount", "logonHours",
    "mail", "managedBy", "managedObjects", "member", "memberOf",
    "memberUid", "mobile", "modifyTimeStamp", "msDS-AzAdminManager", "msDS-AzApplication",
    "msDS-AzApplicationData", "msDS-AzApplicationName", "msDS-AzLDAPQuery", "msDS-AzOperation", "msDS-AzOperationID",
    "msDS-AzRole", "msDS-AzScope", "msDS-AzScopeName", "msDS-AzStore", "msDS-AzTask",
    "msDS-AzTaskIsRoleDefinition", "msDS-KeyVersionNumber", "msDS-LockoutDuration", "msDS-LockoutThreshold", "msDS-MaximumPasswordAge",
    "msDS-MembersForAzRole", "msDS-MinimumPasswordAge", "msDS-NonMembers", "msDS-OperationsForAzRole", "msDS-OperationsForAzTask",
    "msDS-OperationsForAzTaskBL", "msDS-ResultantPSO", "msDS-SupportedEncryptionTypes", "msDS-TasksForAzRole", "msDS-TasksForAzTask",
    "msDS-TrustForestTrustInfo", "msDS-User-Account-Control-Computed", "msDS-UserPasswordExpiryTimeComputed", "msSFU30Gecos", "msSFU30GidNumber",
    "msSFU30HomeDirectory", "msSFU30LoginShell", "msSFU30Name", "msSFU30NisDomain", "msSFU30Password",
    "msSFU30PosixMember", "msSFU30UidNumber", "nCName", "nETBIOSName", "nTSecurityDescriptor",
    "name", "netlogon", "objectCategory", "objectClass", "objectSid",
    "operatingSystem", "operatingSystemServicePack", "operatingSystemVersion", "organizationalPerson", "ou",
    "person", "postalAddress", "primaryGroupID", "primaryGroupToken", "pwdLastSet",
    "rootDomainNamingContext", "sAMAccountName", "sAMAccountType", "sIDHistory", "securityIdentifier",
    "servicePrincipalName", "shell:/bin/bash", "shell:/bin/csh", "shell:/bin/ksh", "shell:/bin/sh",
    "sn", "telephoneNumber", "title", "tokenGroups", "tokenGroupsGlobalAndUniversal",
    "top", "trustAttributes", "trustDirection", "trustType", "uPNSuffixes",
    "uSNChanged", "uSNCreated", "uid", "uidNumber", "unixHomeDirectory",
    "unixUserPassword", "unix_enabled:False", "unix_enabled:True", "user", "userAccountControl",
    "userPrincipalName", "userWorkstations", "wWWHomePage", "wbemPath", "whenChanged",
    "whenCreated",
]


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data

    def need(self, pos, n, what):
        if pos < 0 or n < 0 or pos + n > len(self.data):
            raise Damaged("%s: %d bytes at %d run past the end (%d)" % (what, n, pos, len(self.data)))

    def i32(self, pos, what):
        self.need(pos, 4, what)
        return struct.unpack_from("<i", self.data, pos)[0]

    def u32(self, pos, what):
        self.need(pos, 4, what)
        return struct.unpack_from("<I", self.data, pos)[0]

    def field(self, pos, what):
        """(text bytes, printable form, next position) of the field at pos."""
        length = self.i32(pos, what)
        pos += 4
        if length < 0:
            index = length & 0x7FFFFFFF
            if index >= len(DICTIONARY) or DICTIONARY[index] is None:
                raise Damaged("%s: dictionary index %d" % (what, index))
            text = DICTIONARY[index].encode("ascii")
            return text, "i%d:%s" % (index, text.hex()), pos
        self.need(pos, length, what)
        text = self.data[pos:pos + length]
        return text, "b:%s" % text.hex(), pos + length

    def read(self):
        out = []
        self.need(0, HEADER_SIZE, "header")
        acquired, = struct.unpack_from("<I", self.data, 0)
        guid = self.data[4:20].hex()
        usn, flags, count = struct.unpack_from("<qII", self.data, 20)
        out.append("header acquired=%d guid=%s usn=%d flags=%d count=%d" % (acquired, guid, usn, flags, count))
        table_end = HEADER_SIZE + 4 * count
        self.need(0, table_end, "offset table")
        offsets = [self.u32(HEADER_SIZE + 4 * i, "offset") for i in range(count)]
        pos = table_end
        previous = None
        for offset in offsets:
            if offset != pos:
                raise Damaged("record at %d where the table says %d" % (pos, offset))
            name, name_field, pos = self.field(pos, "name")
            if previous is not None and not previous < name:
                raise Damaged("names out of order: %r after %r" % (name, previous))
            previous = name
            nvalues = self.i32(pos, "value count")
            pos += 4
            values = []
            for _ in range(max(nvalues, 0)):
                _, value_field, pos = self.field(pos, "value")
                values.append(value_field)
            out.append("record offset=%d name=%s values=%s" % (offset, name_field, ",".join(values)))
        if pos != len(self.data):
            raise Damaged("%d bytes after the last record" % (len(self.data) - pos))
        return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: adobject_reader.py FILE\n")
        return 1
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        lines = Reader(data).read()
    except Damaged as e:
        sys.stderr.write("error: %s\n" % e)
        return 2
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
