// The serialisation dictionary: the list itself, its two lookup tables and
// the string table over them.
#include "juvo/lumo/adobject_dict.h"

#include <algorithm>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

// The dictionary in index order. Slot 122 is reserved: it holds a text that
// no attribute name or value of the system can equal (it begins with a NUL
// byte), so that no writer ever produces index 122 while every later index
// keeps its place.
const char* const kNames[DICTIONARY_SIZE] = {
    // 0-9
    "$VornGroupVersion2",
    "$VornGroupVersion3",
    "$VornGroupVersion4",
    "$VornUserVersion2",
    "$VornUserVersion3",
    "$VornUserVersion4",
    "/bin/bash",
    "/bin/csh",
    "/bin/ksh",
    "/bin/sh",
    // 10-19
    "FALSE",
    "False",
    "Group",
    "Person",
    "Service-Connection-Point",
    "TRUE",
    "True",
    "_Account_locked",
    "_KelvardProcessElapseTime",
    "_Admgroups",
    // 20-29
    "_Admin",
    "_Adms",
    "_Aix_flags",
    "_AltKey",
    "_AltPasswordHash",
    "_AttrHash",
    "_Auditclasses",
    "_Auth1",
    "_Auth2",
    "_Capabilities",
    // 30-39
    "_ComputerEnabled",
    "_ComputerUpTime",
    "_Computers",
    "_ConnectorUpdateTime",
    "_Core",
    "_Core_compress",
    "_Core_hard",
    "_Core_name",
    "_Core_namng",
    "_Core_path",
    // 40-49
    "_Core_pathname",
    "_Cpu",
    "_CurrentConnector",
    "_CurrentDC",
    "_DCList",
    "_DCUpdateTime",
    "_DSobjectType",
    "_Daemon",
    "_Data",
    "_Data_hard",
    // 50-59
    "_Dce_export",
    "_DefaultGid",
    "_DefaultHome",
    "_DefaultShell",
    "_Default_roles",
    "_Defsl",
    "_Deftl",
    "_Description",
    "_Dictionlist",
    "_DirectGroupMembers",
    // 60-69
    "_DirectGroupMembersGuid",
    "_DomainName",
    "_Effsl",
    "_Efftl",
    "_Efs_admin_access",
    "_Efs_admin_change_by_user",
    "_Efs_file_algo",
    "_Efs_ks_access",
    "_Efs_ks_algo",
    "_Efs_ks_mode",
    // 70-79
    "_ExpandedADMembers",
    "_Expires",
    "_ExtensionsApplied",
    "_ExtensionsFilter",
    "_FakeObject",
    "_Foreign",
    "_ForestName",
    "_Fsize",
    "_Fsize_hard",
    "_GCList",
    // 80-89
    "_GECOS",
    "_GUID",
    "_Gid",
    "_GidNext",
    "_GroupMembership",
    "_HistExpire",
    "_HistSize",
    "_HomeDirectory",
    "_Hostsallowedlogin",
    "_Hostsdeniedlogin",
    // 90-99
    "_Hpux_u_acct_expire",
    "_Hpux_u_bootauth",
    "_Hpux_u_exp",
    "_Hpux_u_genchars",
    "_Hpux_u_genletters",
    "_Hpux_u_genpwd",
    "_Hpux_u_life",
    "_Hpux_u_llogin",
    "_Hpux_u_lock",
    "_Hpux_u_maxlen",
    // 100-109
    "_Hpux_u_maxtries",
    "_Hpux_u_minchg",
    "_Hpux_u_nullpw",
    "_Hpux_u_numunsuclog",
    "_Hpux_u_pickpw",
    "_Hpux_u_pw_expire_warning",
    "_Hpux_u_pwchanger",
    "_Hpux_u_restrict",
    "_Hpux_u_succhg",
    "_Hpux_u_suclog",
    // 110-119
    "_Hpux_u_suctty",
    "_Hpux_u_tod",
    "_Hpux_u_unsucchg",
    "_Hpux_u_unsuclog",
    "_Hpux_u_unsuctty",
    "_JBossEnabled",
    "_JoinTime",
    "_KerberosName",
    "_Lasthost",
    "_Lasttime",
    // 120-129
    "_Lasttty",
    "_Lastup",
    nullptr,  // reserved slot, see kReservedSlot
    "_Limits",
    "_LoginRetries",
    "_LoginShell",
    "_LoginTimes",
    "_Loginchk",
    "_MSPAMTGTExpireTime",
    "_ManagedBy",
    // 130-139
    "_MapGecos",
    "_MapGroupId",
    "_MapHomeDirectory",
    "_MapLoginShell",
    "_MapNisDomain",
    "_MapUserGid",
    "_MapUserId",
    "_MapUserName",
    "_MasterDC",
    "_MaxEXpired",
    // 140-149
    "_MaxRepeats",
    "_Maxage",
    "_Maxcl",
    "_Maxsl",
    "_Maxtl",
    "_Maxulogs",
    "_Members",
    "_MembersBkup",
    "_MembersDN",
    "_MembersGuid",
    // 150-159
    "_MembersOvrd",
    "_MembershipAcquired",
    "_MembershipOver",
    "_MinAlpha",
    "_MinDiff",
    "_MinDigit",
    "_MinLen",
    "_MinLowerAlpha",
    "_MinOther",
    "_MinSpecialChar",
    // 160-169
    "_MinUpperrAlpha",
    "_Minage",
    "_Mincl",
    "_Minsl",
    "_Mintl",
    "_NestedGroups",
    "_NisDomain",
    "_Nofiles",
    "_Nofiles_hard",
    "_Nproc",
    // 170-179
    "_Nproc_hard",
    "_NtlmName",
    "_ObjRefreshedFromAD",
    "_ObjectExpireTime",
    "_ObjectExtended",
    "_ObjectExtendedLast",
    "_OverriddenId",
    "_OverriddenName",
    "_ParentLink",
    "_PartialUserInfo",
    // 180-189
    "_PreferredSite",
    "_Projects",
    "_PwSync",
    "_PwdChecks",
    "_PwdWarnTime",
    "_Rcmds",
    "_Registry",
    "_Required",
    "_Rloginchk",
    "_Roles",
    // 190-199
    "_Rss",
    "_Rss_hard",
    "_SID",
    "_Schema",
    "_ShellEnabled",
    "_Sl",
    "_Stack",
    "_Stack_hard",
    "_State",
    "_SubGroups",
    // 200-209
    "_SubGroupsIncompletelyExpanded",
    "_SubnetSite",
    "_Suchk",
    "_Sugroups",
    "_SysRights",
    "_SysRightsAcquired",
    "_SysRightsFromUserGroups",
    "_Sysenv",
    "_System",
    "_Telnetchk",
    // 210-219
    "_Threads",
    "_Threads_hard",
    "_Tl",
    "_TomcatEnabled",
    "_Tpath",
    "_Tty",
    "_Uactivity",
    "_Uid",
    "_UidNext",
    "_Ulasthost",
    // 220-229
    "_Ulasttime",
    "_Ulogcnt",
    "_Umask",
    "_UnixMembershipAcquired",
    "_UnixName",
    "_UnixnameOver",
    "_Upn",
    "_UserCpu",
    "_UserCpu_hard",
    "_UserRealName",
    // 230-239
    "_UserRealShell",
    "_Usrenv",
    "_Utocount",
    "_WebLogicEnabled",
    "_WebSphereEnabled",
    "_ZoneGuid",
    "_ZoneName",
    "_ZonePwSync",
    "_ZoneVisible",
    "_aliasMembers",
    // 240-249
    "_aliasName",
    "_alternateDomains",
    "_attributeSum",
    "_auUserAlways",
    "_auUserName",
    "_auUserNever",
    "_auditFlag",
    "_auditId",
    "_authAttrAttr",
    "_authAttrLongDesc",
    // 250-259
    "_authAttrName",
    "_authAttrRes1",
    "_authAttrRes2",
    "_authAttrShortDesc",
    "_automountComment",
    "_automountInfo",
    "_automountKey",
    "_automountMapName",
    "_bootparamsDesc",
    "_bootparamsName",
    // 260-269
    "_vornldapFilter",
    "_cloudConnectorPort",
    "_cloudConnectorSite",
    "_cloudIWAEnabled",
    "_cloudIWAHostname",
    "_cloudIWAHttpPort",
    "_cloudIWAHttpsPort",
    "_cloudIWAUseHttps",
    "_cloudProxyFQDN",
    "_cloudProxySCP",
    // 270-279
    "_cloudTenantID",
    "_cloudURL",
    "_cloudWebProxy",
    "_cloudWebProxyEnabled",
    "_computerGroupsSidList",
    "_dcClosestSite",
    "_dcFlags",
    "_dcGood",
    "_dcLastResponseTime",
    "_dcLastSniff",
    // 280-289
    "_dcNBDomainName",
    "_dcSite",
    "_dcType",
    "_dcVersion",
    "_dead",
    "_depth",
    "_dn",
    "_dnsName",
    "_etherAddr",
    "_etherName",
    // 290-299
    "_execAttrAttr",
    "_execAttrId",
    "_execAttrName",
    "_execAttrPolicy",
    "_execAttrRes1",
    "_execAttrRes2",
    "_execAttrType",
    "_extendedObjUSN",
    "_failedAuthCount",
    "_groupDNList",
    // 300-309
    "_groupSidList",
    "_groupSidListPAC",
    "_groupSidListPACFromUser",
    "_groupSidListPkinit",
    "_groupSidListPkinitExpireTime",
    "_hashTimestamp",
    "_hostAliases",
    "_hostIpaddr",
    "_hostName",
    "_lastSweep",
    // 310-319
    "_lockOutTime",
    "_marker",
    "_maxPwdAge",
    "_maxPwdAgeDisplay",
    "_minPwdAge",
    "_negativeResponse",
    "_netAliases",
    "_netName",
    "_netNet",
    "_netmaskMask",
    // 320-329
    "_netmaskName",
    "_ngrADGroups",
    "_ngrAllTriples",
    "_ngrMemberGroups",
    "_ngrName",
    "_ngrTriples",
    "_nisDomain",
    "_nssEntryInvalid",
    "_objectCategory",
    "_pACFromUserExpireTime",
    // 330-339
    "_passwordHash",
    "_passwordSalt",
    "_pr_login_params",
    "_preferAdLogin",
    "_prfd_encrypt",
    "_prfd_uid",
    "_primaryGroup",
    "_printerAliases",
    "_printerDesc",
    "_printerName",
    // 340-349
    "_profAttrAttr",
    "_profAttrDesc",
    "_profAttrName",
    "_profAttrRes1",
    "_profAttrRes2",
    "_projectAttr",
    "_projectComment",
    "_projectGroups",
    "_projectName",
    "_projectProjid",
    // 350-359
    "_projectUsers",
    "_protoAliases",
    "_protoName",
    "_protoNumber",
    "_pwdChangeWarn",
    "_requiredGIDs",
    "_requiredGroups",
    "_rpcAliases",
    "_rpcName",
    "_rpcNumber",
    // 360-369
    "_searchGuidList",
    "_searchSidList",
    "_searchSidListPopulated",
    "_server",
    "_serviceAliases",
    "_serviceName",
    "_servicePort",
    "_serviceProto",
    "_shadowExpire",
    "_shadowFlag",
    // 370-379
    "_shadowInactive",
    "_shadowLastChange",
    "_shadowMax",
    "_shadowMin",
    "_shadowWarning",
    "_ticketUsn",
    "_unixGIDs",
    "_unixGroups",
    "_unknownSidList",
    "_updateMembershipNeeded",
    // 380-389
    "_userAttrAttr",
    "_userAttrName",
    "_userAttrQualifier",
    "_userAttrRes1",
    "_userAttrRes2",
    "_userPassword",
    "_userPrincipalName",
    "_userSalt",
    "_userServiceTicket",
    "_version",
    // 390-399
    "_workflow",
    "_zone",
    "_zoneBase",
    "_zoneCloudURL",
    "_zoneTenantID",
    "accountExpires",
    "adminDescription",
    "altSecurityIdentities",
    "app_enabled:False",
    "app_enabled:True",
    // 400-409
    "badPasswordTime",
    "badPwdCount",
    "canonicalName",
    "cn",
    "dNSHostName",
    "defaultNamingContext",
    "department",
    "description",
    "displayName",
    "distinguishedName",
    // 410-419
    "flags",
    "flatName",
    "foreign:False",
    "foreign:True",
    "gecos",
    "gidNumber",
    "givenName",
    "group",
    "groupType",
    "highestCommittedUSN",
    // 420-429
    "homeDirectory",
    "homeDrive",
    "keywords",
    "lastLogon",
    "ldapServiceName",
    "localPolicyFlags",
    "lockoutTime",
    "loginShell",
    "logonCount",
    "logonHours",
    // 430-439
    "mail",
    "managedBy",
    "managedObjects",
    "member",
    "memberOf",
    "memberUid",
    "mobile",
    "modifyTimeStamp",
    "msDS-AzAdminManager",
    "msDS-AzApplication",
    // 440-449
    "msDS-AzApplicationData",
    "msDS-AzApplicationName",
    "msDS-AzLDAPQuery",
    "msDS-AzOperation",
    "msDS-AzOperationID",
    "msDS-AzRole",
    "msDS-AzScope",
    "msDS-AzScopeName",
    "msDS-AzStore",
    "msDS-AzTask",
    // 450-459
    "msDS-AzTaskIsRoleDefinition",
    "msDS-KeyVersionNumber",
    "msDS-LockoutDuration",
    "msDS-LockoutThreshold",
    "msDS-MaximumPasswordAge",
    "msDS-MembersForAzRole",
    "msDS-MinimumPasswordAge",
    "msDS-NonMembers",
    "msDS-OperationsForAzRole",
    "msDS-OperationsForAzTask",
    // 460-469
    "msDS-OperationsForAzTaskBL",
    "msDS-ResultantPSO",
    "msDS-SupportedEncryptionTypes",
    "msDS-TasksForAzRole",
    "msDS-TasksForAzTask",
    "msDS-TrustForestTrustInfo",
    "msDS-User-Account-Control-Computed",
    "msDS-UserPasswordExpiryTimeComputed",
    "msSFU30Gecos",
    "msSFU30GidNumber",
    // 470-479
    "msSFU30HomeDirectory",
    "msSFU30LoginShell",
    "msSFU30Name",
    "msSFU30NisDomain",
    "msSFU30Password",
    "msSFU30PosixMember",
    "msSFU30UidNumber",
    "nCName",
    "nETBIOSName",
    "nTSecurityDescriptor",
    // 480-489
    "name",
    "netlogon",
    "objectCategory",
    "objectClass",
    "objectSid",
    "operatingSystem",
    "operatingSystemServicePack",
    "operatingSystemVersion",
    "organizationalPerson",
    "ou",
    // 490-499
    "person",
    "postalAddress",
    "primaryGroupID",
    "primaryGroupToken",
    "pwdLastSet",
    "rootDomainNamingContext",
    "sAMAccountName",
    "sAMAccountType",
    "sIDHistory",
    "securityIdentifier",
    // 500-509
    "servicePrincipalName",
    "shell:/bin/bash",
    "shell:/bin/csh",
    "shell:/bin/ksh",
    "shell:/bin/sh",
    "sn",
    "telephoneNumber",
    "title",
    "tokenGroups",
    "tokenGroupsGlobalAndUniversal",
    // 510-519
    "top",
    "trustAttributes",
    "trustDirection",
    "trustType",
    "uPNSuffixes",
    "uSNChanged",
    "uSNCreated",
    "uid",
    "uidNumber",
    "unixHomeDirectory",
    // 520-529
    "unixUserPassword",
    "unix_enabled:False",
    "unix_enabled:True",
    "user",
    "userAccountControl",
    "userPrincipalName",
    "userWorkstations",
    "wWWHomePage",
    "wbemPath",
    "whenChanged",
    // 530
    "whenCreated",
};

const int32_t kReservedSlot = 122;

// The text of the reserved slot.
std::string reservedText() {
  static const char text[] = "\0reserved dictionary slot 122";
  return std::string(text, sizeof text - 1);
}

std::vector<std::string> buildNames() {
  std::vector<std::string> v;
  v.reserve(DICTIONARY_SIZE);
  for (int32_t i = 0; i < DICTIONARY_SIZE; ++i) {
    v.push_back(i == kReservedSlot ? reservedText() : std::string(kNames[i]));
  }
  return v;
}

// One entry per name in index order; with lowerCase the keys are the
// lower-case forms and, where two names share one, the later index wins.
DictMapType buildMap(const std::vector<std::string>& names, bool lowerCase) {
  DictMapType m(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    m[lowerCase ? toLower(names[i]) : names[i]] = static_cast<int32_t>(i);
  }
  return m;
}

}  // namespace

uint32_t murmurHash2(const void* key, size_t len, uint32_t seed) {
  const uint32_t m = 0x5bd1e995U;
  const int r = 24;
  uint32_t h = seed ^ static_cast<uint32_t>(len);
  const unsigned char* data = static_cast<const unsigned char*>(key);
  while (len >= 4) {
    uint32_t k = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                 static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    data += 4;
    len -= 4;
  }
  switch (len) {
    case 3:
      h ^= static_cast<uint32_t>(data[2]) << 16;
      // fall through
    case 2:
      h ^= static_cast<uint32_t>(data[1]) << 8;
      // fall through
    case 1:
      h ^= data[0];
      h *= m;
      break;
    default:
      break;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

StringArray::StringArray(const DictMapType& map, const std::vector<std::string>& vector)
    : m_map(map), m_vector(vector), m_size(static_cast<int32_t>(vector.size())), m_longest(0) {
  for (const DictMapType::value_type& entry : map) {
    const std::string& key = entry.first;
    m_longest = std::max(m_longest, key.size());
    if (!key.empty() && key.size() < SHORT_KEY) m_starts.set(key.size() * 256 + static_cast<unsigned char>(key[0]));
  }
}

StringArray::~StringArray() {}

int32_t StringArray::operator[](const std::string& name) const {
  if (name.size() > m_longest) return -1;
  if (!name.empty() && name.size() < SHORT_KEY && !m_starts.test(name.size() * 256 + static_cast<unsigned char>(name[0])))
    return -1;
  DictMapType::const_iterator it = m_map.find(name);
  return it == m_map.end() ? -1 : it->second;
}

const std::string& StringArray::operator[](int32_t index) const {
  static const std::string empty;
  if (index < 0 || index >= m_size) return empty;
  return m_vector[static_cast<size_t>(index)];
}

const std::vector<std::string>& ADSerializer::dictionaryVector() {
  static const std::vector<std::string> names = buildNames();
  return names;
}

const DictMapType& ADSerializer::dictionaryMap() {
  static const DictMapType map = buildMap(dictionaryVector(), false);
  return map;
}

const DictMapType& ADSerializer::lcDictionaryMap() {
  static const DictMapType map = buildMap(dictionaryVector(), true);
  return map;
}

int32_t ADSerializer::dictionaryChecksum() { return DICTIONARY_CHECKSUM; }

// Built during static initialisation, exact table first.
StringArray ADSerializer::m_dictionary(ADSerializer::dictionaryMap(), ADSerializer::dictionaryVector());
StringArray ADSerializer::m_lcDictionary(ADSerializer::lcDictionaryMap(), ADSerializer::dictionaryVector());

}  // namespace vorn
