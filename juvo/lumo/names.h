// The table of well-known names: every configuration key (vorn::PN), the
// feature names (vorn::FN) and the attribute, category, class, marker, GUID and
// prefix names, each one process-wide constant string built before main runs
// and before the start-up code of any other unit of the library.
//
// Some constants name one key or attribute on purpose: VORN_USERNAME and
// VORN_GROUPNAME are copies of VORN_UNIXNAME, SFU_GROUPNAME of SFU_USERNAME,
// AD_GROUPNAME of AD_USERNAME and VORN_EXT_CATEGORY of AD_SCP_CATEGORY; other
// pairs share a text, some only up to letter case (configuration keys are
// compared without regard to case). Values are exact texts that stored data and
// other programs use as they stand; a few names keep irregular spellings
// (VORDN_GET_BUILTIN_GROUPS, ULASTTTYATTR, MAXEXPIRED_ATTR_ATTR, ...).
#ifndef JUVO_LUMO_NAMES_H_
#define JUVO_LUMO_NAMES_H_

#include <string>

// ---- Run-queue names
extern const std::string MAIN_RUN_QUEUE;
// The word extern is needed here. A const object at namespace scope has internal linkage by
// default, so without extern this line would define a separate, empty string in each unit that
// includes the header, instead of referring to the one shared object.
extern const std::string SECOND_RUN_QUEUE;

// ---- Logging
namespace vorn {
namespace PN {
// The vorn::PN blocks that follow all reopen the same namespace, so the headings group names for
// the reader only. A new key must have a name that no other PN group uses, and moving a
// declaration from one group to another changes nothing for its callers.
extern const std::string ROOT_LOGGER_NAME;
extern const std::string LOGGER_PROGRAM_IGNORE;
extern const std::string LOGGER_DESTINATION;
extern const std::string LOGGER_FACILITY;
extern const std::string LOGGER_OPENLOG;
// Each PN constant holds the name of a setting, not its value, and it is a string even where the
// name suggests a number. LOGGER_QUEUE_SIZE.size(), for instance, gives the length of the key
// text. The configured figure has to be looked up under the key and then converted.
extern const std::string LOGGER_QUEUE_SIZE;
extern const std::string LOGGER_SHOW_MORE;
extern const std::string LOGGER_FILE_MAXCOUNT;
extern const std::string LOGGER_FILE_MAXSIZE;
extern const std::string LOGGER_FILE_FLUSH_FREQUENCY;
extern const std::string LOGGER_FILE_ZIP_BACKUP;
// This key and ROOT_LOGGER_NAME have the same type, as have all the constants in this header. The
// compiler therefore accepts one in place of the other without a warning, and a swapped key shows
// up only at run time, when the wrong setting is read.
extern const std::string ROOT_MEMORY_NAME;
extern const std::string LOGGER_MEMORY_ENABLED;
extern const std::string LOGGER_MEMORY_SIZE;
extern const std::string LOGGER_MEMORY_LOG_LEVEL;
}  // namespace PN
}  // namespace vorn

// ---- Pluggable authentication
namespace vorn {
namespace PN {
// A namespace gives no protection against macros, because the preprocessor replaces names before
// the compiler sees vorn::PN. The system PAM headers define many macros that start with PAM_, such
// as PAM_SUCCESS. A new key given such a name would fail to compile wherever both headers are
// included.
extern const std::string PAM_SET_ENV;
// The constants ending in _MSG are configuration keys like the rest of PN. Passing one straight to
// a prompt or an error report would show the key text to the user, so the message has to be
// fetched from the configuration first.
extern const std::string PAM_PWD_MSG;
extern const std::string PAM_CHG_MSG;
extern const std::string PAM_MUST_CHANGE_PW_MSG;
extern const std::string PAM_OLD_MSG;
extern const std::string PAM_NEW_MSG;
extern const std::string PAM_RENEW_MSG;
extern const std::string PAM_ACCOUNT_LOCKED_MSG;
extern const std::string PAM_ACCT_EXPIRED_MSG;
extern const std::string PAM_ACCT_DISABLED_MSG;
extern const std::string PAM_WORKSTATION_DENIED_MSG;
extern const std::string PAM_AUTHFAIL_MSG;
extern const std::string PAM_AUTH_CREATE_KRB5_CACHE;
extern const std::string PAM_NOMATCH_MSG;
extern const std::string PAM_NONULL_MSG;
extern const std::string PAM_CHG_POLICY_VIOLATION_MSG;
extern const std::string PAM_SKEL_DIR;
extern const std::string PAM_TREECOPY_RETRY_DELAY;
extern const std::string PAM_HOMEDIR_PERMS;
extern const std::string PAM_HOMEDIR_PERMS_RECURSIVE;
// This identifier is also the beginning of PAM_HOMEDIR_CREATE_HOOK and
// PAM_HOMEDIR_CREATE_FOLLOW_SYMLINK. A rename or a search has to match the whole word, or it will
// change or report those two keys as well.
extern const std::string PAM_HOMEDIR_CREATE;
extern const std::string PAM_CREATING_HOMEDIR_MSG;
extern const std::string PAM_HOMEDIR_CREATE_HOOK;
extern const std::string PAM_HOMEDIR_CREATE_FOLLOW_SYMLINK;
extern const std::string PAM_IGNORE_USERS;
// Allow and deny lists come as four keys, users before groups, and PREVALIDATE_ALLOW_USERS and its
// three neighbours repeat the pattern. The order of declaration does not say which list wins when
// a user is on both. That is decided by the code that reads the keys.
extern const std::string PAM_ALLOW_USERS;
extern const std::string PAM_ALLOW_GROUPS;
extern const std::string PAM_DENY_USERS;
extern const std::string PAM_DENY_GROUPS;
extern const std::string PAM_MUNGE_DISALLOWED_USERS;
extern const std::string PAM_PW_WILL_EXP_MSG;
extern const std::string PAM_PWD_EXP_WARN;
extern const std::string PAM_UID_CONFLICT;
extern const std::string PAM_LOCAL_ACCT_CONFLICT_NAME;
extern const std::string PAM_LOCAL_ACCT_CONFLICT_UID;
extern const std::string PAM_LOCAL_ACCT_CONFLICT_BOTH;
extern const std::string PAM_NO_AD_USING_LOCAL;
extern const std::string PAM_CREATE_K5LOGIN;
extern const std::string PAM_MAPUSER;
extern const std::string PAM_ALLOW_OVERRIDE;
// This key and the next differ only by the ending _MSG, and so do PAM_ALLOW_PW_CHANGE and the key
// after it. Keep each pair together when editing: reading the _MSG key where the plain one is
// meant still compiles and returns an unrelated setting.
extern const std::string PAM_ALLOW_PW_EXPIRED_ACCESS;
extern const std::string PAM_ALLOW_PW_EXPIRED_ACCESS_MSG;
extern const std::string PAM_ALLOW_PW_CHANGE;
extern const std::string PAM_ALLOW_PW_CHANGE_MSG;
extern const std::string PAM_CONFIG_PRECEDING_AUTHLIBS;
extern const std::string PAM_CONFIG_PROGRAM_IGNORE;
extern const std::string PAM_CONFIG_PROGRAM_CHECK;
extern const std::string PAM_NTLM_AUTH_DOMAINS;
extern const std::string PAM_SETCRED_RESPECT_SUFFICIENT;
extern const std::string PAM_SETCRED_SUPPORT_REINITIALIZE;
extern const std::string PAM_SETCRED_SUPPORT_REFRESH;
extern const std::string PAM_NONROOT_SETCRED_ALLOW;
}  // namespace PN
}  // namespace vorn

// ---- NTLM
namespace vorn {
namespace PN {
extern const std::string NTLM_SEPARATORS;
// The prefix VORN_ does not tell the kind of a constant. This one, VORN_NTLM_USE_NETLOGON and
// VORN_LUMO2_MSG_SIGNING are configuration keys in vorn::PN, while the VORN_ names at global scope
// further down are attributes, categories, markers and the like. The namespace is the reliable
// sign.
extern const std::string VORN_NTLM_DOMAINS;
extern const std::string NTLM_VERSION;
extern const std::string VORN_NTLM_USE_NETLOGON;
extern const std::string NTLM_SEND_LM_RESPONSE;
extern const std::string NTLM_SMB_CONN_TIMEOUT;
extern const std::string NTLM_ADNTLM_LIST_REFRESH_INTERVAL;
}  // namespace PN
}  // namespace vorn

// ---- Password-change tool messages
namespace vorn {
namespace PN {
extern const std::string PENNIK_CHANGE_DISABLED_MSG;
extern const std::string PENNIK_CHANGE_PERM_MSG;
extern const std::string PENNIK_ACCT_DISABLED_MSG;
extern const std::string PENNIK_INVALID_USER_OR_PWD_MSG;
}  // namespace PN
}  // namespace vorn

// ---- Directory access: time-outs, trusts, domain and UPN filters, local RPC, paged searches
namespace vorn {
namespace PN {
// Keys starting with DNS_ are spread over several groups. This one stands with directory access,
// DNS_REFRESH_INTERVAL with the sites, DNS_BLOCK with the time service, DNS_CHECK_ETC_HOSTS and
// DNS_USE_CACHINGSERVER with the cloud settings, and the others in the resolver group. Search the
// whole header before adding one.
extern const std::string DNS_CACHE_TIMEOUT;
extern const std::string UDP_SEARCH_TIMEOUT;
extern const std::string LDAP_BIND_TIMEOUT;
extern const std::string LDAP_SEND_TIMEOUT;
extern const std::string LDAP_RECV_TIMEOUT;
extern const std::string LDAP_USE_CNF_FILTER;
extern const std::string TRUST_SEARCH_ENABLED;
extern const std::string TRUST_SEARCH_TIMEOUT;
extern const std::string TRUST_SEARCH_LOCAL;
extern const std::string SKIP_UNUSED_OUTBOUND_TRUSTS;
extern const std::string SKIP_INBOUND_TRUSTS;
extern const std::string TRUST_EXCLUDED_DOMAINS;
// Filters come in pairs of a _BLOCK and an _ALLOW key, here for DOMAIN, NTLM and UPN. DNS_BLOCK,
// declared with the time service keys, has no _ALLOW partner in this header, so code that handles
// the filters as uniform pairs cannot include it.
extern const std::string DOMAIN_BLOCK;
extern const std::string DOMAIN_ALLOW;
extern const std::string NTLM_BLOCK;
extern const std::string NTLM_ALLOW;
extern const std::string UPN_BLOCK;
extern const std::string UPN_ALLOW;
extern const std::string VORND_EXIT_ON_INCOMPLETE_ZH;
extern const std::string LDAP_SOCKET_CONNECT_TIMEOUT;
extern const std::string LDAP_SASL_MAXBUFSIZE;
// The LUMO2 keys here and LUMO_CONNECT_TIMEOUT, LUMO_TIMEOUT and the two LUMO_SESSION keys in the
// sites group are separate settings. Changing how one of them is read has no effect on the others.
extern const std::string VORND_LUMO2_RECV_TIMEOUT;
extern const std::string VORND_LUMO2_SEND_TIMEOUT;
extern const std::string LDAP_PACKET_ENCRYPT;
extern const std::string VORND_PAGED_SEARCH_MAX;
extern const std::string VORND_PAGED_SEARCH_MAX_CONN;
extern const std::string VORND_PAGED_SEARCH_WAIT_MS;
}  // namespace PN
}  // namespace vorn

// ---- Agent service: configuration editing, client sockets and threads, resources
namespace vorn {
namespace PN {
extern const std::string VORND_AUTOEDIT;
// VORND_SOCKET and VORND_SOCKET2 differ by one character and are two independent keys. Nothing in
// the declarations makes one a fallback for the other, so any such rule has to be written where
// they are read.
extern const std::string VORND_SOCKET;
extern const std::string VORND_SOCKET2;
extern const std::string VORND_CLIENT_IDLE_TIMEOUT;
extern const std::string VORND_LISTEN_BACKLOG;
extern const std::string VORND_NUM_CLIENT_THREADS;
extern const std::string VORND_MAX_CLIENT_THREADS;
extern const std::string VORND_STACKSIZE_CLIENT_THREADS;
extern const std::string VORND_USE_THREAD_PRIORITY;
extern const std::string VORND_DATA_SEG_SIZE;
extern const std::string VORND_CLIENTS_DONE_POLL;
extern const std::string VORND_USE_ALL_CPUS;
extern const std::string VORND_MAX_ARENA_NUMBER;
}  // namespace PN
}  // namespace vorn

// ---- Object cache, group membership and password hashes
namespace vorn {
namespace PN {
extern const std::string VORND_CHECK_USN;
extern const std::string VORND_CACHE_EXPIRES;
extern const std::string VORND_CACHE_REFRESH;
extern const std::string VORND_CACHE_BUFFER_MAX;
extern const std::string VORND_NEGATIVE_CACHE_LIFE;
extern const std::string VORND_OBJECT_CACHE_LIFE;
// The next key repeats this name with the ending _QZ and is a setting of its own. Code that reads
// only one of the two leaves the other without effect.
extern const std::string VORND_CACHE_FLUSH_INTERVAL;
extern const std::string VORND_CACHE_FLUSH_INTERVAL_QZ;
extern const std::string VORND_CACHE_CLEANUP_INTERVAL;
extern const std::string VORND_CACHE_ENCRYPT;
extern const std::string VORND_CACHE_ENCTYPE;
extern const std::string VORND_CACHE_DISABLE;
extern const std::string VORND_CACHE_UPN_INDEX;
extern const std::string VORND_CACHE_USE_PREFERRED_LOGIN_DOMAINS;
extern const std::string VORND_PREFERRED_LOGIN_DOMAINS;
extern const std::string VORND_LOOKUP_PREFERRED_LOGIN_DOMAINS_ONLY;
extern const std::string VORND_CACHE_FORCE_UPDATE_INDEX;
extern const std::string VORND_20_COMPAT;
extern const std::string USE_TOKEN_GROUPS;
extern const std::string USE_KERBEROS_PAC;
extern const std::string USE_KERBEROS_S4U;
extern const std::string VORND_GET_PRIMARY_GROUP;
extern const std::string VORND_GET_GROUP_MEMBERSHIP;
// The first letters here are VORDN, unlike the VORND of the two GET keys above. A search for
// VORND_GET therefore misses this constant, and callers have to spell it exactly as declared. The
// identifier is separate from the key text it holds, so a rename in code need not touch stored
// configuration.
extern const std::string VORDN_GET_BUILTIN_GROUPS;
extern const std::string VORND_HASH_ALLOW;
extern const std::string VORND_HASH_DENY;
extern const std::string VORND_HASH_EXPIRES;
extern const std::string VORND_PREFER_CACHE_TO_VALIDATE;
extern const std::string VORND_DUMP_CORE;
}  // namespace PN
}  // namespace vorn

// ---- Kerberos
namespace vorn {
namespace PN {
extern const std::string KRB5_PASSWD_CHECK_S_ADDRESS;
extern const std::string KRB5_USE_ADDRESSES;
extern const std::string KRB5_SEND_NETBIOS_NAME;
extern const std::string KRB5_EXTRA_ADDRESSES;
extern const std::string KRB5_MANAGED_ACCOUNTS;
extern const std::string KRB5_KEYTAB_NAME;
extern const std::string KRB5_SPNS;
// Two lists, TKT and PERMITTED, each have a plain key and a _STRICT key, declared as the two plain
// ones followed by the two strict ones. The strict key for this name is therefore two lines below,
// not on the next line.
extern const std::string KRB5_TKT_ENCLIST;
extern const std::string KRB5_PERMITTED_ENCLIST;
extern const std::string KRB5_TKT_ENCLIST_STRICT;
extern const std::string KRB5_PERMITTED_ENCLIST_STRICT;
extern const std::string KRB5_ALLOW_WEAK_CRYPTO;
extern const std::string KRB5_KEYTAB_ENTRIES;
extern const std::string KRB5_SUPPORT_ALT_IDENTITIES;
extern const std::string KRB5_KEYTAB_CLEAN_NON_FIPS_ENCTYPES;
// From here to VORND_USER_FLUSH_CHANGED_PARENT_GROUPS the names carry no KRB5_ prefix although
// they stand in the Kerberos group. Do not infer from the position that a key concerns Kerberos;
// check the code that reads it.
extern const std::string AUTOEDIT_VIA_BINARY;
extern const std::string VORND_SUB_GROUP_USN_CHECK;
extern const std::string VORND_SFU_SCHEMA_FORCE_MSSFU30;
extern const std::string VORND_SCHEMA_EXTENSIONS_SEARCH_ADD_PAGED_CONTROL;
extern const std::string VORND_SCHEMA_EXTENSIONS_SEARCH_SKIP_DISPLAYNAME_FILTER;
// This is the configuration key, and vorn::FN::MICROSOFT_PAM_PRIV_ESCALATION, without _ENABLED, is
// the feature name. Both are plain strings, so a function that expects one accepts the other. Keep
// the namespace visible in calls so that a reader can tell which is meant.
extern const std::string MICROSOFT_PAM_PRIV_ESCALATION_ENABLED;
extern const std::string VORND_GROUP_IGNORE_BLOCKED_DOMAIN_MEMBERS;
extern const std::string VORND_USER_TRIGGER_GROUP_REFRESH;
extern const std::string VORND_USER_TRIGGER_GROUP_REFRESH_FORCE_EXPIRE;
extern const std::string VORND_USER_TRIGGER_GROUP_REFRESH_ONLY_ZONE_GROUPS;
extern const std::string VORND_USER_FLUSH_CHANGED_PARENT_GROUPS;
// The ACCOUNT_ keys run parallel to KRB5_ keys of similar names: this one to KRB5_KEYTAB_NAME,
// ACCOUNT_SPNS to KRB5_SPNS and ACCOUNT_KEYTAB_ENTRIES to KRB5_KEYTAB_ENTRIES. They are separate
// settings, so a change to the handling of one set does not carry over to the other.
extern const std::string ACCOUNT_KEYTAB;
extern const std::string ACCOUNT_SPNS;
extern const std::string ACCOUNT_TKT_ENCTYPES;
extern const std::string ACCOUNT_KEYTAB_ENTRIES;
extern const std::string KRB5_PRINCIPAL;
extern const std::string KRB5_PRINCIPAL_LOWER;
extern const std::string KRB5_PASSWORD_CHANGE_DAYS;
extern const std::string KRB5_PASSWORD_CHANGE_OFFSET_INTERVAL;
extern const std::string KRB5_PASSWORD_CHANGE_FACTOR;
extern const std::string KRB5_PASSWORD_CHANGE_VERIFY_RETRIES;
extern const std::string KRB5_PASSWORD_CHANGE_VERIFY_INTERVAL;
extern const std::string KRB5_PASSWORD_CHANGE_HOOK;
extern const std::string KRB5_MACHINE_PASSWORD_RESET_DEFAULT;
// Names with CONFFILE and names with CONF_ stand side by side here, and KRB5_JOIN_CONFFILE_NAME
// follows some lines below. A search for KRB5_CONF finds this key and the CONF_ ones but not the
// JOIN one, which needs a search for CONFFILE.
extern const std::string KRB5_CONFFILE_NAME;
extern const std::string KRB5_CONFFILE_NAME_CUSTOM;
extern const std::string KRB5_VORND_AUTOEDIT;
extern const std::string KRB5_CONF_DOMAINREALM;
extern const std::string KRB5_CONF_DOMAINREALM_STRICT;
extern const std::string KRB5_CONF_DOMAINREALM_ANYSITE;
extern const std::string KRB5_CONF_REALM_ADMIN_SERVER;
extern const std::string KRB5_CONF_DISABLE_PLUGIN_CCSELECT;
extern const std::string KRB5_CONF_K5LOGIN_DIR;
extern const std::string KRB5_CONF_KCM_SOCKET_PATH;
// This key extends the name of the path key above it with _SECURE_USABLE_CHECK.
// KELVARD_KRB5_CCACHE_DIR and its companion, near the end of the PN names, are built in the same
// way, so a change to how such a pair is treated probably has to be considered in both places.
extern const std::string KRB5_CONF_KCM_SOCKET_PATH_SECURE_USABLE_CHECK;
extern const std::string RANDOM_PASSWORD_GENERATE_TRY;
extern const std::string RANDOM_PASSWORD_COMPLEXITY_PATTERN;
// Compare the limits only after looking them up. The expression RANDOM_PASSWORD_LENGTH_MIN <
// RANDOM_PASSWORD_LENGTH_MAX compiles, but it puts two key texts in alphabetical order and says
// nothing about the configured lengths.
extern const std::string RANDOM_PASSWORD_LENGTH_MIN;
extern const std::string RANDOM_PASSWORD_LENGTH_MAX;
extern const std::string KRB5_JOIN_CONFFILE_NAME;
extern const std::string KRB5_CONF_UPDATE_INTERVAL;
extern const std::string KRB5_CONF_UPDATE_FAIL_INTERVAL;
extern const std::string VORND_DC_SWITCH_UPDATE_KRB5_CONF;
extern const std::string KRB5_FORWARDABLE_USER_TGTS;
extern const std::string KRB5_CCACHE_FILE_NAME;
extern const std::string KRB5_PERMIT_DNS_SPN_LOOKUPS;
// Credential-cache keys use three spellings: KRB5_CCACHE_ as here, KRB5_CACHE_ and KRB5CC_. This
// constant and KRB5CC_TYPE are two different identifiers although their names read alike, so check
// which one the surrounding code uses before changing either.
extern const std::string KRB5_CCACHE_TYPE;
extern const std::string KRB5_FAKE_W2K_KVNO;
extern const std::string KRB5_FORCE_TCP;
extern const std::string KRB5_UDP_PREF_LIMIT;
extern const std::string KRB5_DNSLOOKUPKDC;
extern const std::string KRB5_DNSLOOKUPREALM;
extern const std::string KRB5_KDCTIMESYNC;
extern const std::string KRB5_INFINITE_RENEWAL;
extern const std::string KRB5_VERIFY_CREDENTIALS;
extern const std::string KRB5_PAC_VALIDATION;
extern const std::string KRB5_ALLOW_WEAK_KEYS;
extern const std::string KRB5_UNIQUE_CACHE_FILES;
extern const std::string KRB5_CACHE_FILE_NAME_COMPAT;
}  // namespace PN
}  // namespace vorn

// ---- Default schema
namespace vorn {
namespace PN {
// ZAV_ is a second prefix within PN. ZAV_WATCH_ENABLED and ZAV_WATCH_FLUSH also carry it and stand
// among the VORND_WATCH_ keys, so a search for VORND_WATCH alone does not show the full set of
// watch keys.
extern const std::string ZAV_DEFAULT_SCHEMA;
}  // namespace PN
}  // namespace vorn

// ---- Name service, AIX loadable authentication and smart cards
namespace vorn {
namespace PN {
extern const std::string NSS_NOLOGIN_SHELL;
extern const std::string NSS_EMERGENCY_SHELL_ENABLED;
extern const std::string NSS_NO_GROUP_MEMBERS;
extern const std::string NSS_USER_IGNORE_ALL;
extern const std::string NSS_USER_IGNORE;
extern const std::string NSS_GROUP_IGNORE;
extern const std::string NSS_UID_IGNORE;
extern const std::string NSS_GID_IGNORE;
extern const std::string NSS_PROGRAM_IGNORE;
// Three LAM_ATTRIBUTES_ keys interrupt the NSS_ run here, and more LAM_ names close the group.
// Ignore lists for users and groups thus exist under both prefixes, as with NSS_USER_IGNORE and
// this key, and each has to be read on its own.
extern const std::string LAM_ATTRIBUTES_USER_IGNORE;
extern const std::string LAM_ATTRIBUTES_GROUP_IGNORE;
extern const std::string LAM_ATTRIBUTES_SYSTEM_IGNORE;
extern const std::string NSS_SQUASH_ROOT;
extern const std::string NSS_MINUID;
extern const std::string NSS_MINGID;
// The four NOBODY keys name a user, a group, a UID and a GID separately. The declarations do not
// tie them together, so nothing here ensures that the configured name and number belong to the
// same account.
extern const std::string NSS_NOBODY_USER;
extern const std::string NSS_NOBODY_GROUP;
extern const std::string NSS_NOBODY_UID;
extern const std::string NSS_NOBODY_GID;
extern const std::string NSS_PASSWD_OVERRIDE;
extern const std::string NSS_GROUP_OVERRIDE;
extern const std::string NSS_PASSWD_INFO_HIDE;
extern const std::string NSS_PASSWD_HASH;
extern const std::string NSS_GECOS_ATTR;
extern const std::string NSS_SPLIT_GROUPS;
extern const std::string NSS_SPECIALCASE_SMBD;
extern const std::string NSS_PASSWD_OVERRIDE_PRIMARY_GROUP_ONLY;
extern const std::string NSS_PASSWD_OVERRIDE_GID_OVRD_IGNORE;
extern const std::string NSS_ALIAS_SOURCE;
extern const std::string SMARTCARD_NAME_MAPPING;
extern const std::string SMARTCARD_PKCS11_MODULE;
extern const std::string SMARTCARD_PIN_CACHING_DISABLE;
extern const std::string SMARTCARD_LOGIN_SVC_ACCOUNTS;
extern const std::string NSS_RUNTIME_VAR;
extern const std::string NSS_RUNTIME_DEFAULTVALUE_VAR;
extern const std::string LAM_MAX_USER_COUNT;
extern const std::string LAM_MAX_GROUP_COUNT;
extern const std::string LAM_PROGRAM_NOTCOMPLIANT;
extern const std::string AM_METHOD_VERSION;
extern const std::string LAM_ATTR_LOGIN_OVERRIDE;
extern const std::string LAM_ATTR_SYSTEM_OVERRIDE;
}  // namespace PN
}  // namespace vorn

// ---- Credential-cache renewal
namespace vorn {
namespace PN {
extern const std::string KRB5_CACHE_RENEW_INTERVAL;
extern const std::string KRB5_CACHE_POSTRENEWAL;
extern const std::string KRB5_CACHE_RENEW_EXCLUSION;
}  // namespace PN
}  // namespace vorn

// ---- Sites, bindings, refresh intervals, zone, watchdog, local RPC
namespace vorn {
namespace PN {
// This is a configuration key, whereas VORN_PREFERRED_SITE at global scope is an attribute name.
// ZONE_NAME and VORN_ZONE_NAME form the same kind of pair. Using the attribute name for a
// configuration lookup compiles, but asks for a different kind of name.
extern const std::string PREFERRED_SITE;
extern const std::string LOOKUP_SITES;
extern const std::string NEXT_CLOSEST_SITE_LOOKUP_ENABLED;
extern const std::string BINDING_REFRESH_INTERVAL;
extern const std::string BINDING_REFRESH_FORCE;
extern const std::string BINDING_AGING_INTERVAL;
extern const std::string BINDING_DC_FAILOVER_DELAY;
extern const std::string MAX_BINDING_AGE;
extern const std::string UPDATEOS_INTERVAL;
extern const std::string PREVALIDATE_INTERVAL;
extern const std::string PREVALIDATE_SERVICE;
// The names repeat the PAM_ALLOW_ and PAM_DENY_ quartet in the same order, but they are keys of
// their own. A user listed under the PAM keys is not thereby listed here.
extern const std::string PREVALIDATE_ALLOW_USERS;
extern const std::string PREVALIDATE_ALLOW_GROUPS;
extern const std::string PREVALIDATE_DENY_USERS;
extern const std::string PREVALIDATE_DENY_GROUPS;
extern const std::string AZMAN_REFRESH_INTERVAL;
extern const std::string QZ_REFRESH_INTERVAL;
extern const std::string DNS_REFRESH_INTERVAL;
extern const std::string ALT_UPN_UPDATE_INTERVAL;
extern const std::string ZONE_NAME;
extern const std::string ZAV_WATCH_ENABLED;
extern const std::string VORND_WATCH_CHECK_TIMEOUT;
extern const std::string VORND_WATCH_CHECK_FREQUENCY;
extern const std::string VORND_WATCH_DEATH_TIMEOUT;
extern const std::string VORND_WATCH_STARTUP_DELAY;
extern const std::string VORND_WATCH_MARKER_FILE_DELAY;
extern const std::string VORND_WATCH_RETRY_MAX;
extern const std::string ZAV_WATCH_FLUSH;
extern const std::string VORND_WATCH_CACHE_CHECK_TIMEOUT;
extern const std::string VORND_WATCH_CPU_USAGE_INFO_THRESHOLD;
extern const std::string VORND_WATCH_CPU_USAGE_WARNING_THRESHOLD;
extern const std::string CLASSICZONE_AUDITLEVEL;
extern const std::string FORCE_GET_SALT;
extern const std::string LUMO_CONNECT_TIMEOUT;
extern const std::string LUMO_TIMEOUT;
extern const std::string LUMO_SESSION_TIMEOUT;
extern const std::string LUMO_SESSION_LOOP_TIMEOUT;
extern const std::string NUM_USER_OBJS;
extern const std::string CRED_EXPIRATION_INTERVAL;
extern const std::string CREATE_KRB5_CREDS_PROG_BLACKLIST;
}  // namespace PN
}  // namespace vorn

// ---- Group policy
namespace vorn {
namespace PN {
extern const std::string GP_MAPPERS_UMASK;
extern const std::string GP_MAPPERS_RUNMAPPERS;
extern const std::string GP_MAPPERS_TIMEOUT;
// Machine and user keys come in pairs: the mappers, their directories, the registries and the two
// _DISABLED keys. GP_USER_LOGIN_RUN and GP_USER_IGNORE_ERRORS have no machine partner, so code
// that derives one name from the other by pattern would look for keys that this header does not
// declare.
extern const std::string GP_MACHINE_MAPPERS;
extern const std::string GP_USER_MAPPERS;
extern const std::string GP_MACHINE_MAPPERS_DIR;
extern const std::string GP_USER_MAPPERS_DIR;
extern const std::string GP_MAPPERS_ERROR_FILE;
extern const std::string GP_MAPPERS_DOMAINREALM_FILE;
extern const std::string GP_MACHINE_REGISTRY;
extern const std::string GP_USER_REGISTRY;
extern const std::string GP_REFRESH_DISABLED;
extern const std::string GP_ALL_DISABLED;
extern const std::string GP_MACHINE_DISABLED;
extern const std::string GP_USER_DISABLED;
extern const std::string GP_POLICY_MERGE;
extern const std::string GP_USER_LOGIN_RUN;
extern const std::string GP_USER_IGNORE_ERRORS;
extern const std::string GP_WAIT_FOR_MACHINE_POLICY;
extern const std::string GP_DISK_SPACE_MIN;
extern const std::string GP_DISK_SPACE_CHECK_FOLDERS;
extern const std::string USE_USER_CRED_FOR_USER_POLICY;
}  // namespace PN
}  // namespace vorn

// ---- Time service, DNS block list, NETLOGON, RPC security, SMB
namespace vorn {
namespace PN {
extern const std::string SNTP_ENABLED;
extern const std::string SNTP_POLL;
extern const std::string DNS_BLOCK;
extern const std::string NETLOGON_PKT_SEC_TYPE;
extern const std::string NETLOGON_PKT_SEC_LEVEL_SCHANNEL;
extern const std::string NETLOGON_CACHE_CONNECTION;
// CONN and CONNECTION are both used in this group, here and in the key above. Copy the identifiers
// rather than typing them from memory; a wrong guess is at least caught, since an undeclared name
// does not compile.
extern const std::string NETLOGON_CACHE_CONN_TIMEOUT;
extern const std::string NETLOGON_RETRY_CONNECT_TIME;
extern const std::string NETLOGON_BENIGN_ERRORS;
extern const std::string RPCSEC_SEC_LEVEL;
extern const std::string SMB_NEGOTIATE_SMB2;
}  // namespace PN
}  // namespace vorn

// ---- Name-service ignore list, domain-join tool, credential-cache clean-up
namespace vorn {
namespace PN {
// Three similar names exist in PN: this one, PAM_IGNORE_USERS and NSS_USER_IGNORE. They are
// separate constants, so before changing an ignore list find out which of them the code at hand
// reads.
extern const std::string IGNORE_USERS;
extern const std::string JOIN_PRELOAD_CACHE_TIMEOUT;
extern const std::string JOIN_KELVARD_POLL_TIME;
extern const std::string JOIN_KELVARD_WAIT_TIME;
extern const std::string JOIN_SAMACCOUNTNAME_LENGTH;
extern const std::string KRB5CC_CLEAN;
extern const std::string KRB5CC_CLEAN_INTERVAL;
extern const std::string KRB5CC_CLEAN_PAM;
extern const std::string KRB5CC_CLEAN_EXCLUSION;
extern const std::string KRB5CC_CLEAN_FORCE_MAX;
extern const std::string KRB5CC_TYPE;
}  // namespace PN
}  // namespace vorn

// ---- Library logging and Samba
namespace vorn {
namespace PN {
extern const std::string OPENLDAP_LOGGING_ENABLED;
extern const std::string OPENLDAP_LOGGING_LEVEL;
extern const std::string KRB5_LOGGING_ENABLED;
extern const std::string SAMBA_SYNC;
extern const std::string SAMBA_BASE_PATH;
extern const std::string SAMBA_VERSION;
extern const std::string SAMBA_LIBTDB_PATH;
extern const std::string SAMBA_INTEROP_USELIBTDB;
}  // namespace PN
}  // namespace vorn

// ---- macOS
namespace vorn {
namespace PN {
extern const std::string MAC_DSPLUGIN_LUMO_SESSIONS;
extern const std::string MAC_DSPLUGIN_LUMO_SESSIONS_TIMEOUT;
extern const std::string MAC_DSPLUGIN_USERRECORD_DISTINGUISHEDNAME;
extern const std::string MAC_KERBEROS_USE_OSX_CCACHE;
extern const std::string MAC_AUTOEDIT_DSPLUGIN;
extern const std::string MAC_AUTOEDIT_ODMODULE;
extern const std::string MAC_AUTOEDIT_DISABLE_APPLE_PLUGIN;
extern const std::string MAC_NETWORK_HOME_PROTOCOL;
extern const std::string MAC_DSPLUGIN_PWCACHE_LIFETIME;
extern const std::string MAC_DSPLUGIN_SEARCH_NO_PAGED;
extern const std::string MAC_DSPLUGIN_SEARCH_LOOKUP_DISPLAYNAME;
extern const std::string MAC_DSPLUGIN_SEARCH_REMOVE_LEADINGASTERISK;
extern const std::string MAC_SMARTCARD_LOGIN_FORCE;
extern const std::string MAC_GROUP_MEMBERSHIP_EXPANSION;
extern const std::string MAC_GROUP_NAME_PREPEND_NTLM_DOMAIN;
extern const std::string MAC_MAP_HOME_TO_USERS;
}  // namespace PN
}  // namespace vorn

// ---- Security policy and LDAP proxy
namespace vorn {
namespace PN {
extern const std::string LOCKOUT_ALLOW_OFFLINE_LOGIN;
// The same four limits recur in three families, each in the order maximum age, minimum age, bad
// count, duration. Here they are configuration keys, the AD_PSO_ names are directory attributes
// and the VORN_PSO_ names are agent attributes. A value from one family must be looked up under
// that family's name.
extern const std::string MAX_PW_AGE;
extern const std::string MIN_PW_AGE;
extern const std::string LOCKOUT_BADCOUNT;
extern const std::string LOCKOUT_DURATION;
extern const std::string LDAPPROXY_RFC2307;
}  // namespace PN
}  // namespace vorn

// ---- Automatic schema
namespace vorn {
namespace PN {
extern const std::string AUTO_SCHEMA_RIDS;
extern const std::string AUTO_SCHEMA_APPLE_SCHEME;
extern const std::string AUTO_SCHEMA_FIRST_UID;
extern const std::string AUTO_SCHEMA_FIRST_GID;
extern const std::string AUTO_SCHEMA_PRIMARY_GID;
extern const std::string AUTO_SCHEMA_SHELL;
extern const std::string AUTO_SCHEMA_HOMEDIR;
extern const std::string AUTO_SCHEMA_HOMEDIR_ILLEGAL_CHARS;
extern const std::string AUTO_SCHEMA_USE_ADHOMEDIR;
extern const std::string AUTO_SCHEMA_REMOTE_FILE_SERVICE;
extern const std::string AUTO_SCHEMA_NAME_FORMAT;
extern const std::string AUTO_SCHEMA_DOMAIN_PREFIX;
extern const std::string AUTO_SCHEMA_PRIVATE_GROUP;
extern const std::string AUTO_SCHEMA_ITERATE_CACHE;
extern const std::string AUTO_SCHEMA_SEARCH_RETURN_MAX;
extern const std::string AUTO_SCHEMA_NAME_LOWER;
// This name lacks the AUTO_SCHEMA_ prefix that the other constants in the group carry. A search
// for the prefix finds the substitute-character key below but not this one.
extern const std::string UNIX_NAME_DISALLOW_CHARS;
extern const std::string AUTO_SCHEMA_SUBSTITUTE_CHARS;
extern const std::string AUTO_SCHEMA_MAX_UNIX_NAME_LENGTH;
extern const std::string AUTO_SCHEMA_ALLOW_USERS;
extern const std::string AUTO_SCHEMA_ALLOW_GROUPS;
extern const std::string AUTO_SCHEMA_GROUPS;
extern const std::string AUTO_SCHEMA_SEARCH_MAP_UNIXNAME_TO_CN;
}  // namespace PN
}  // namespace vorn

// ---- Disk check, SFU domains, alternate UPN suffixes, dynamic DNS, local groups, AIX, AppArmor,
//      operating-system identity, user lookup, certificates, NIS maps, netgroups
namespace vorn {
namespace PN {
extern const std::string VORND_DATADIR_CHECK_INTERVAL;
extern const std::string VORND_DATADIR_FULL_WARN_LEVEL;
extern const std::string SFU_DOMAIN_LIST;
extern const std::string KELVARD_ALT_UPN;
extern const std::string FEDDICK_ENABLED;
extern const std::string FEDDICK_CMD;
extern const std::string FEDDICK_ERROR_FILE;
extern const std::string FEDDICK_TCP_TIMEOUT;
extern const std::string LOCAL_GROUP_FILE;
extern const std::string MERGE_LOCAL_GROUP;
extern const std::string ZONED_GROUP_COUNT;
extern const std::string USING_PRIVATE_GROUPS;
// This key belongs by name to the four FEDDICK_ keys above but starts with VORND_ and stands apart
// from them. Include it when the FEDDICK settings are gathered, checked or printed as a set.
extern const std::string VORND_FEDDICK_WAIT_TIME;
extern const std::string AIX_USER_INHERIT_ATTRS;
extern const std::string AIX_GROUP_INHERIT_ATTRS;
extern const std::string APPARMOR_CONFIG_PROFILES;
extern const std::string ADJUST_OFFSET_TIME;
extern const std::string KELVARD_OS_NAME;
extern const std::string KELVARD_OS_VERSION;
extern const std::string KELVARD_OEM_ID;
extern const std::string KELVARD_OS_VERSION_USE_WIN7PREFIX;
extern const std::string KELVARD_LOOKUP_BY_DISPLAY;
extern const std::string KELVARD_LOOKUP_BY_CN;
extern const std::string KELVARD_ALLOW_COMPUTER_USERS;
extern const std::string KELVARD_CUSTOM_ATTRIBUTES;
extern const std::string KELVARD_IGNORE_SETGRPSRC;
extern const std::string QUESSID_CERT_DIR;
extern const std::string DEFAULT_CERT_DIR;
extern const std::string NIS_MAP_DN;
extern const std::string KELVARD_PARSE_NETGROUP;
extern const std::string KELVARD_NETGROUP_AT;
}  // namespace PN
}  // namespace vorn

// ---- DNS resolver, DC and domain caches, server tries, settings files
namespace vorn {
namespace PN {
extern const std::string DNS_SWEEP_PATTERN;
extern const std::string DNS_RESWEEP_INTERVAL;
extern const std::string DNS_DEAD_RESWEEP;
extern const std::string DNS_ALIVE_RESWEEP;
extern const std::string DNS_UDP_RETRIES;
extern const std::string DNS_TIMEOUT;
extern const std::string DNS_TCP_TIMEOUT;
// The plural sets this name apart from DNS_TIMEOUT and DNS_TCP_TIMEOUT. UDP_SEARCH_TIMEOUT in the
// directory-access group is a further, separate key, so the four names cannot stand in for one
// another.
extern const std::string DNS_UDP_TIMEOUTS;
extern const std::string DNS_SERVERS;
extern const std::string DNS_SEARCH;
extern const std::string DNS_CACHE_NEGATIVE;
extern const std::string DNS_STARTUP_SWEEP_COUNT;
extern const std::string DNS_STARTUP_SERVER_SWEEP_COUNT;
extern const std::string DNS_SORT;
extern const std::string DNS_QUERY_ALL_SERVERS;
extern const std::string DNS_CHANGE_CHECK;
extern const std::string DNS_ROUTE_CHECK_PORT;
extern const std::string DNS_ROUTE_CHECK_PORT_MAX;
extern const std::string FAST_DC_SWEEP_PATTERN;
extern const std::string DEEP_DC_SWEEP_PATTERN;
// Four keys combine DEAD or LIVE with DC or DOMAIN. Swapping the first word gives another valid
// constant, so a slip compiles and reads the opposite setting; compare both words when reviewing a
// use.
extern const std::string DEAD_DC_CACHE;
extern const std::string LIVE_DC_CACHE;
extern const std::string DEAD_DOMAIN_CACHE;
extern const std::string LIVE_DOMAIN_CACHE;
extern const std::string DC_SPEED_SORT;
extern const std::string DC_PENALTY_TIME;
extern const std::string GC_LOCATOR_SHORTCUT;
extern const std::string MAX_SERVERS_TRY;
extern const std::string DISABLE_VORU_FILES;
}  // namespace PN
}  // namespace vorn

// ---- Authorization, SELinux, token cache, FIPS, sudo, audit trail, command hooks, smart-card EKU
namespace vorn {
namespace PN {
extern const std::string QZ_ENABLED;
extern const std::string QZ_QZDO_LOCATION;
extern const std::string QZ_QZSH_LOCATION;
extern const std::string UNKNOWN_PASSWORD_EXPIRE;
extern const std::string LIBSELINUX_NAME;
extern const std::string LIBSELINUX_VALID_PATH;
extern const std::string TOKEND_PIV_PIN_CACHE_TIME;
extern const std::string FIPS_MODE_ENABLE;
extern const std::string CERT_DOMAINTRUST_CHECK;
extern const std::string GETPQSTATUS_BYPASS;
extern const std::string CLEAN_SUDO_CACHE;
extern const std::string CLEAN_QZDO_CACHE;
extern const std::string SUDO_TIMESTAMPDIR;
extern const std::string QZDO_TIMESTAMPDIR;
extern const std::string AUDITTRAIL_TARGETS;
extern const std::string AUDITTRAIL_QZ_COMMAND_WITH_ARGS;
extern const std::string CLI_HOOK_PREFIX;
extern const std::string CLI_HOOK_TIMEOUT;
extern const std::string CLI_HOOK_TROSK_CACHE;
extern const std::string GREMICK_PRESERVE_EXECUTION_BITS;
// The long identifier has to be used as a whole. It shares only its first word with
// AUDITTRAIL_TARGETS and AUDITTRAIL_QZ_COMMAND_WITH_ARGS, and a shortened form is simply an
// undeclared name.
extern const std::string AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ;
extern const std::string ALLOW_CERTIFICATES_WITH_NO_EKU;
extern const std::string SMARTCARD_CHECK_KDC_EKU;
}  // namespace PN
}  // namespace vorn

// ---- Cloud connector, MFA, heartbeat, local accounts and other agent settings
namespace vorn {
namespace PN {
extern const std::string DNS_CHECK_ETC_HOSTS;
extern const std::string KELVARD_KRB5_CACHE_RENEWAL_SERVICE_ACCOUNTS;
extern const std::string ACCOUNT_CCACHE_UNIXNAMES;
extern const std::string CLOUD_CONNECTOR_OVERRIDE;
extern const std::string CLOUD_IWA_URL_OVERRIDE;
extern const std::string DEFAULT_CLOUD_CONNECTOR_SUBNET_PREFERENCE;
extern const std::string CLOUD_DIRECT_CONNECTION;
extern const std::string CLOUD_PROXY_SERVER;
extern const std::string CLOUD_PROXY_AUTH_REQUIRED;
extern const std::string CLOUD_PROXY_AUTH_TYPE;
extern const std::string CLOUD_PROXY_CRED_EXP_CHK_TIME;
extern const std::string CLOUD_REST_VERSION;
extern const std::string KELVARD_MFA_ENABLED_OVERRIDE;
extern const std::string KELVARD_IWA_SKIP_CERT_VERIFICATION;
extern const std::string KELVARD_CLOUD_SKIP_CERT_VERIFICATION;
extern const std::string KELVARD_CLOUD_CERT_STORE;
extern const std::string KELVARD_CLOUD_LOG_PRIVEVENT;
extern const std::string KELVARD_CLOUD_MFA_PAYLOADS;
extern const std::string KELVARD_CLOUD_MFA_IGNORE_UUID;
extern const std::string PAM_MFA_MODULE_NAME;
extern const std::string PAM_MFA_MODULE_OPTIONS;
extern const std::string PAM_MFA_PROGRAM_IGNORE;
extern const std::string LEGACYZONE_MFA_ENABLED;
// The LEGACYZONE_MFA_ keys have attribute counterparts by name at global scope:
// VORN_ZONE_CLOUD_URL for this one and VORN_ZONE_TENANT_ID for the next. The keys are looked up in
// the configuration and the attributes in an object, so they cannot be exchanged.
extern const std::string LEGACYZONE_MFA_CLOUDURL;
extern const std::string LEGACYZONE_MFA_TENANTID;
extern const std::string LEGACYZONE_MFA_REQUIRED_USERS;
extern const std::string LEGACYZONE_MFA_REQUIRED_GROUPS;
extern const std::string LEGACYZONE_MFA_RESCUE_USERS;
extern const std::string LEGACYZONE_MFA_BACKGROUND_FETCH_INTERVAL;
extern const std::string KELVARD_CLOUD_AUTH_TOKEN_MAX;
extern const std::string KELVARD_CLOUD_AUTH_CONN_MAX;
extern const std::string CLOUD_CURL_DEBUG;
extern const std::string CLOUD_CURL_TIMEOUT;
extern const std::string CLOUD_CONNECTOR_REFRESH_INTERVAL;
extern const std::string CLOUD_CONNECTOR_RECOVER_INTERVAL;
extern const std::string CLOUD_CONNECTOR_LOCAL;
extern const std::string DEPLOY_REPORT_UPDATE_INTERVAL;
extern const std::string HEARTBEAT_INTERVAL;
extern const std::string BGMAIN_INTERVAL;
extern const std::string KELVARD_LOGONHOURS_LOCAL_ENFORCEMENT;
extern const std::string KRB5_CACHE_INFINITE_RENEWAL_BATCH_USERS;
// The prefix here is KRTB, while the key for users just above starts with KRB5. A search for
// KRB5_CACHE_INFINITE_RENEWAL finds only the users key, so a change meant for both has to name
// this constant explicitly.
extern const std::string KRTB_CACHE_INFINITE_RENEWAL_BATCH_GROUPS;
extern const std::string KELVARD_ITERATION_REFRESH_QZ_FORCE;
extern const std::string KELVARD_QZ_LOAD_COMPUTERROLE_ALGORITHM;
extern const std::string KELVARD_LOCAL_ACCOUNT_MANAGE;
extern const std::string KELVARD_LOCAL_ACCOUNT_MANAGE_STRICT;
extern const std::string KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI;
// The first part of this name is the complete name of the key above. Match whole words when
// searching for KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI, or uses of the two keys will be mixed in
// the result.
extern const std::string KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI_ARG_LENGTH_MAX;
extern const std::string KELVARD_LOCAL_ACCOUNT_USER_PASSWORD_FIELD;
extern const std::string KELVARD_LOCAL_ACCOUNT_GROUP_PASSWORD_FIELD;
extern const std::string KELVARD_UPDATE_EXTENDED_ATTRIBUTES_WAIT_MAX;
extern const std::string KELVARD_LOCAL_ACCOUNT_UPDATE_INTERVAL;
extern const std::string KELVARD_LOCAL_ACCOUNT_USER_SHADOW_PREFIX;
extern const std::string KELVARD_KRB5_SPN_MAPPINGS;
extern const std::string KELVARD_LOGIN_SYSRIGHTS_ALLOW_PASSWORDONLY;
extern const std::string KELVARD_SITEINFO_FOREST;
extern const std::string VORN_LUMO2_MSG_SIGNING;
extern const std::string USER_NAME_MAX_EXCEEDED_DISALLOW;
extern const std::string USER_NAME_MAX_OVERRIDE;
extern const std::string HTTP_PROXY_CRED_FILE_LOCK_RETRY_DELAY;
extern const std::string HTTP_PROXY_CRED_FILE_LOCK_RETRY_TOTAL_DELAY;
extern const std::string KELVARD_TCP_CONNECT_TIMEOUT;
extern const std::string QUEUEABLE_RANDOM_DELAY_INTERVAL;
extern const std::string KELVARD_1WAY_XFOREST_TRUST_FORCE;
extern const std::string KELVARD_KRB5_CCACHE_DIR;
extern const std::string KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK;
extern const std::string DNS_USE_CACHINGSERVER;
extern const std::string KELVARD_LOCAL_FOREST_ALTUPN_LOOKUP;
extern const std::string KELVARD_UNIXNAME_CASE_INSENSITIVE;
}  // namespace PN
}  // namespace vorn

// ---- Feature name
namespace vorn {
namespace FN {
// FN holds feature names and PN holds configuration keys. In code inside namespace vorn the short
// forms FN:: and PN:: are enough, while elsewhere the full vorn::FN:: is needed unless a using
// directive or declaration is in force.
extern const std::string MICROSOFT_PAM_PRIV_ESCALATION;
}  // namespace FN
}  // namespace vorn

// ---- Directory object kinds
extern const std::string DS_GROUP_OBJ;
// From here on the names are at global scope. They can be used without qualification, but a
// constant of the same name declared in an inner namespace would hide one of them there; the form
// ::DS_USER_OBJ still reaches the global object. A new name must also not clash with other global
// names of the program.
extern const std::string DS_USER_OBJ;

// ---- Agent attributes of users and groups
extern const std::string VORN_ALT_KEY;
// Its two copies take their text from this constant, so a change here changes all three. Within
// one unit, objects with dynamic initialization are built in the order of their definitions. The
// definition of this string therefore has to stay above the definitions of the copies, which would
// otherwise read a string not yet constructed.
extern const std::string VORN_UNIXNAME;
// This is a separate object with the same text as VORN_UNIXNAME, so compare it by value and not by
// address. A chain of tests on VORN_UNIXNAME, VORN_USERNAME and VORN_GROUPNAME takes the first
// branch for all three names and never reaches the others.
extern const std::string VORN_USERNAME;
// Users and groups share this attribute text. In a std::map keyed by name, storing "a" under
// VORN_USERNAME and then "b" under VORN_GROUPNAME leaves one entry holding "b". The kind of an
// object therefore cannot be told from the presence of this attribute.
extern const std::string VORN_GROUPNAME;
extern const std::string VORN_UID;
extern const std::string VORN_GID;
extern const std::string VORN_UIDNEXT;
extern const std::string VORN_GIDNEXT;
extern const std::string VORN_DEFAULT_SHELL;
extern const std::string VORN_DEFAULT_HOME;
extern const std::string VORN_SHELL;
extern const std::string VORN_GECOS;
extern const std::string VORN_HOMEDIR;
extern const std::string VORN_ZONE_VISIBLE;
extern const std::string VORN_SYSRIGHTS;
extern const std::string VORN_SYSRIGHTS_ACQUIRED;
extern const std::string VORN_MSPAM_TGT_EXPIRE_TIME;
extern const std::string VORN_PARTIAL_USER_INFO;
extern const std::string VORN_SYSRIGHTS_FROM_USERGROUPS;
extern const std::string VORN_LOCAL_ACCOUNT_STATE;
// This is an attribute name at global scope and no relation of the configuration keys
// VORN_NTLM_DOMAINS and VORN_NTLM_USE_NETLOGON, which start with the same letters but live in
// vorn::PN.
extern const std::string VORN_NTLM_USERNAME;

// ---- AIX extended user attributes
extern const std::string VORN_AIX_ACCT_LOCKED;
// Most names in this group have a partner with the ending _ATTR in the AIX list near the end of
// the header, here AUTH1_ATTR. The partners are separate constants, and nothing in the
// declarations says that their texts agree, so do not replace one by the other without comparing
// the definitions.
extern const std::string VORN_AUTH1;
extern const std::string VORN_AUTH2;
extern const std::string VORN_REGISTRY;
extern const std::string VORN_SYSTEM;
extern const std::string VORN_EXPIRES;
extern const std::string VORN_MAXAGE;
extern const std::string VORN_MINAGE;
extern const std::string VORN_ADMIN;
extern const std::string VORN_ADMGROUPS;
extern const std::string VORN_AUDITCLASSES;
extern const std::string VORN_CORE_COMPRESS;
// PATHNAME comes before PATH here, but CORE_PATH_ATTR comes before CORE_PATHNAME_ATTR in the AIX
// list. The MIN names are also ordered differently in the two lists. A table that links the lists
// must therefore pair them by name, never by position.
extern const std::string VORN_CORE_PATHNAME;
extern const std::string VORN_CORE_PATH;
extern const std::string VORN_CORE_NAMING;
extern const std::string VORN_CORE_NAME;
extern const std::string VORN_DAEMON;
extern const std::string VORN_DCE_EXPORT;
extern const std::string VORN_DICTIONLIST;
extern const std::string VORN_MINALPHA;
extern const std::string VORN_MINLOWERALPHA;
extern const std::string VORN_MINUPPERALPHA;
extern const std::string VORN_MINOTHER;
extern const std::string VORN_MINDIGIT;
// The partner in the AIX list is spelled MINSPECIAL_ATTR, without CHAR. Building a partner's name
// by swapping VORN_ for _ATTR gives an undeclared identifier in this case.
extern const std::string VORN_MINSPECIALCHAR;
extern const std::string VORN_MINDIFF;
extern const std::string VORN_MAXREPEATS;
extern const std::string VORN_MINLEN;
extern const std::string VORN_MAXEXPIRED;
extern const std::string VORN_HISTEXPIRE;
extern const std::string VORN_HISTSIZE;
extern const std::string VORN_LOGINCHK;
extern const std::string VORN_LOGINTIMES;
extern const std::string VORN_LOGINRETRIES;
extern const std::string VORN_PROJECTS;
extern const std::string VORN_PWDCHECKS;
extern const std::string VORN_PWDWARNTIME;
extern const std::string VORN_RLOGINCHK;
extern const std::string VORN_TELNETCHK;
extern const std::string VORN_SUCHK;
extern const std::string VORN_SUGROUPS;
extern const std::string VORN_TPATH;
extern const std::string VORN_TTY;
extern const std::string VORN_UMASK;
extern const std::string VORN_ULIMIT;
extern const std::string VORN_ADMS;
extern const std::string VORN_EFS_ADMINKS_ACCESS;
extern const std::string VORN_EFS_CHANGE_BY_USER;
// This name and the three KS names below have partners that carry an extra EFS_ and split the
// words: EFS_FILE_ALGO_ATTR, EFS_KS_MODE_ATTR, EFS_KS_ACCESS_ATTR and EFS_KS_ALGO_ATTR. The two
// names above already contain EFS_ on both sides.
extern const std::string VORN_FILE_ALGO;
extern const std::string VORN_KSMODE;
extern const std::string VORN_KSACCESS;
extern const std::string VORN_KSALGO;
// This name and the next two have no partner in the AIX _ATTR list. Code that expects a pair for
// each AIX attribute needs a separate path for them, as it does for the last three names of this
// group.
extern const std::string VORN_MAXULOGS;
extern const std::string VORN_UACTIVITY;
extern const std::string VORN_UTOCOUNT;
extern const std::string VORN_UDEFSL;
extern const std::string VORN_UMAXSL;
extern const std::string VORN_UMINSL;
extern const std::string VORN_UDEFTL;
extern const std::string VORN_UMAXTL;
extern const std::string VORN_UMINTL;
extern const std::string VORN_USL;
extern const std::string VORN_UEFFSL;
extern const std::string VORN_UTL;
extern const std::string VORN_UEFFTL;
extern const std::string VORN_UMAXCL;
extern const std::string VORN_UMINCL;
extern const std::string VORN_CAPABILITIES;
extern const std::string VORN_DFLT_ROLES;
// Seven limits run from here to VORN_UNOFILES, and their _HARD forms follow in the same order.
// UTHREADS and UNPROC come after those with their own _HARD pair, so the distance between a limit
// and its _HARD form is seven names in the first run but two in the second.
extern const std::string VORN_UFSIZE;
extern const std::string VORN_UCORE;
extern const std::string VORN_UCPU;
extern const std::string VORN_UDATA;
extern const std::string VORN_URSS;
extern const std::string VORN_USTACK;
extern const std::string VORN_UNOFILES;
extern const std::string VORN_UFSIZE_HARD;
extern const std::string VORN_UCORE_HARD;
extern const std::string VORN_UCPU_HARD;
extern const std::string VORN_UDATA_HARD;
extern const std::string VORN_URSS_HARD;
extern const std::string VORN_USTACK_HARD;
extern const std::string VORN_UNOFILES_HARD;
extern const std::string VORN_UTHREADS;
extern const std::string VORN_UNPROC;
extern const std::string VORN_UTHREADS_HARD;
extern const std::string VORN_UNPROC_HARD;
extern const std::string VORN_SYSENV;
extern const std::string VORN_USRENV;
extern const std::string VORN_ROLES;
extern const std::string VORN_LASTUP;
extern const std::string VORN_FLAGS;
extern const std::string VORN_LASTTIME;
extern const std::string VORN_ULASTTIME;
extern const std::string VORN_LASTTTY;
extern const std::string VORN_LASTHOST;
extern const std::string VORN_ULASTHOST;
extern const std::string VORN_ULOGCNT;
extern const std::string VORN_HOSTSALLOWEDLOGIN;
extern const std::string VORN_HOSTSDENIEDLOGIN;
extern const std::string VORN_RCMDS;

// ---- Audit and protected-password attributes
extern const std::string VORN_AUDIT_ID;
extern const std::string VORN_AUDIT_FLAG;
extern const std::string VORN_PR_FD_ENCRYPT;
extern const std::string VORN_PR_FD_UID;
extern const std::string VORN_PR_LOGIN_PARAMS;

// ---- HP-UX extended user attributes
extern const std::string VORN_HPUX_AUTH_U_BOOT_AUTH;
extern const std::string VORN_HPUX_AUTH_U_MINCHG;
extern const std::string VORN_HPUX_AUTH_U_MAXLEN;
extern const std::string VORN_HPUX_AUTH_U_EXP;
extern const std::string VORN_HPUX_AUTH_U_LIFE;
extern const std::string VORN_HPUX_AUTH_U_SUCCHG;
extern const std::string VORN_HPUX_AUTH_U_UNSUCCHG;
// This is the one name in the HP-UX group without U_ after AUTH_. A filter on VORN_HPUX_AUTH_U_
// would drop it, so use the shorter VORN_HPUX_AUTH_ to cover the whole group.
extern const std::string VORN_HPUX_AUTH_ACCT_EXPIRE;
extern const std::string VORN_HPUX_AUTH_U_LLOGIN;
extern const std::string VORN_HPUX_AUTH_U_PW_EXPIRE_WARNING;
extern const std::string VORN_HPUX_AUTH_U_PICKPWD;
extern const std::string VORN_HPUX_AUTH_U_GENPWD;
extern const std::string VORN_HPUX_AUTH_U_RESTRICT;
extern const std::string VORN_HPUX_AUTH_U_NULLPW;
extern const std::string VORN_HPUX_AUTH_U_PWCHANGER;
extern const std::string VORN_HPUX_AUTH_U_GENCHARS;
extern const std::string VORN_HPUX_AUTH_U_GENLETTERS;
extern const std::string VORN_HPUX_AUTH_U_TOD;
extern const std::string VORN_HPUX_AUTH_U_SUCLOG;
extern const std::string VORN_HPUX_AUTH_U_UNSUCLOG;
extern const std::string VORN_HPUX_AUTH_U_SUCTTY;
extern const std::string VORN_HPUX_AUTH_U_NUMUNSUCLOG;
extern const std::string VORN_HPUX_AUTH_U_UNSUCTTY;
extern const std::string VORN_HPUX_AUTH_U_MAXTRIES;
extern const std::string VORN_HPUX_AUTH_U_LOCK;

// ---- Agent attributes: password synchronisation, versions, defaults, mapped names
extern const std::string VORN_ALT_PWHASH;
extern const std::string VORN_USER_PWSYNC;
// Four names for principal names lie close together: this one, VORN_UPN, AD_USER_PRINCIPAL_NAME
// and AD_ALT_UPN. The first two are agent attributes and the last two directory attributes, and
// each is declared as a constant of its own.
extern const std::string VORN_USER_PRINCIPAL_NAME;
extern const std::string VORN_VERSION;
extern const std::string VORN_WORKFLOW;
extern const std::string VORN_DEFAULT_GID;
extern const std::string VORN_PRIMARY_GROUP_MEMBERSHIP;
extern const std::string VORN_GUID;
extern const std::string VORN_MASTERDC;
extern const std::string VORN_KERBEROS_NAME;
extern const std::string VORN_OBJ_DEPTH;
extern const std::string VORN_BLOCK_GRP_INHERITANCE;
extern const std::string VORN_NISDOMAIN;
extern const std::string VORN_ALT_MAP_USERNAME;
extern const std::string VORN_ALT_MAP_UID;
// The group entry has its own constant, VORN_ALT_MAP_GROUP_GID, a few lines below. Using this one
// for a group compiles and looks up the other mapping.
extern const std::string VORN_ALT_MAP_GID;
extern const std::string VORN_ALT_MAP_SHELL;
extern const std::string VORN_ALT_MAP_GECOS;
extern const std::string VORN_ALT_MAP_HOMEDIR;
extern const std::string VORN_ALT_MAP_GROUPNAME;
extern const std::string VORN_ALT_MAP_GROUP_GID;
extern const std::string VORN_ALT_MAP_NISDOMAIN;

// ---- Services for UNIX attributes
extern const std::string SFU_USERNAME;
// As a copy, this constant gives groups and users one attribute text in the SFU family too. Code
// that builds a list of attributes from both names gets the same text twice and should drop the
// duplicate if the receiver expects distinct names.
extern const std::string SFU_GROUPNAME;
extern const std::string SFU_UID;
extern const std::string SFU_GID;
extern const std::string SFU_SHELL;
extern const std::string SFU_GECOS;
extern const std::string SFU_HOMEDIR;
extern const std::string SFU_PASSWORD;
extern const std::string SFU_DOMAIN;
extern const std::string SFU_GROUP_MEMBERS;

// ---- Special values and basic directory attributes
extern const std::string EMPTY_STRING;
extern const std::string AD_ANY;
extern const std::string AD_OBJECT_CLASS;
extern const std::string AD_OBJECT_SID;
extern const std::string AD_SID_HISTORY;
extern const std::string AD_OBJECT_CATEGORY;

// ---- Object categories
extern const std::string AD_GROUP_CATEGORY;
extern const std::string AD_USER_CATEGORY;
extern const std::string AD_COMPUTER_CATEGORY;
extern const std::string AD_CONTAINER_CATEGORY;
extern const std::string AD_ORGUNIT_CATEGORY;
// VORN_EXT_CATEGORY takes its text from this constant, so a test for one also succeeds for the
// other, and an edit here changes both. The definition has to precede that of the copy in their
// unit.
extern const std::string AD_SCP_CATEGORY;
// AD_CLSSTORE_CATEGORY, the last name of this group, is a second constant with a very similar
// identifier. Both are declared, so picking the wrong one causes no build error.
extern const std::string AD_CLASS_STORE_CATEGORY;
extern const std::string AD_FSP_CATEGORY;
extern const std::string AD_TRUSTED_DN_CATEGORY;
extern const std::string AD_DOMAIN_DNS_CATEGORY;
extern const std::string AD_NETGROUP_CATEGORY;
extern const std::string AD_PROTOCOL_CATEGORY;
extern const std::string AD_RPC_CATEGORY;
extern const std::string AD_HOST_CATEGORY;
extern const std::string AD_ETHER_CATEGORY;
extern const std::string AD_NET_CATEGORY;
extern const std::string AD_PASSWORD_SETTING_CATEGORY;
extern const std::string AD_SHADOW_CATEGORY;
extern const std::string AD_POSIX_USER_CATEGORY;
extern const std::string AD_POSIX_GROUP_CATEGORY;
extern const std::string AD_LOCAL_USER_CATEGORY;
extern const std::string AD_LOCAL_GROUP_CATEGORY;
extern const std::string AD_ALIAS_CATEGORY;
extern const std::string AD_SERVICE_CATEGORY;
extern const std::string AD_AUUSER_CATEGORY;
extern const std::string AD_PROF_ATTR_CATEGORY;
extern const std::string AD_EXEC_ATTR_CATEGORY;
extern const std::string AD_AUTH_ATTR_CATEGORY;
extern const std::string AD_USER_ATTR_CATEGORY;
extern const std::string AD_BOOTPARAMS_CATEGORY;
extern const std::string AD_PRINTER_CATEGORY;
extern const std::string AD_PROJECT_CATEGORY;
extern const std::string AD_AUTOMOUNT_CATEGORY;
extern const std::string AD_AUTO_MAP_CATEGORY;
extern const std::string AD_NETMASK_CATEGORY;
extern const std::string AD_CLSSTORE_CATEGORY;

// ---- Directory attributes and trust-record fields
extern const std::string AD_USER_PRINCIPAL_NAME;
extern const std::string AD_USERNAME;
// Being a copy of AD_USERNAME, this cannot separate a group from a user. Use the class or category
// of the object for that, and test the name attribute only for its value.
extern const std::string AD_GROUPNAME;
extern const std::string AD_GROUP_TYPE;
extern const std::string AD_USER_EXPIRE;
extern const std::string AD_PWCHG_LAST;
extern const std::string AD_USER_WORKSTATIONS;
extern const std::string AD_OS_NAME;
extern const std::string AD_OS_VERSION;
extern const std::string AD_OS_SERVICEPACK;
extern const std::string AD_LOCAL_POLICY;
extern const std::string AD_PRIMARY_GID;
extern const std::string AD_PRIMARY_GROUP_TOKEN;
extern const std::string AD_HIGHEST_USN;
extern const std::string AD_ROOT_NAMING_CTX;
extern const std::string AD_GROUP_MEMBERS;
extern const std::string AD_SERVER_PRINCIPAL_NAME;
extern const std::string AD_DESCRIPTION;
extern const std::string AD_SID;
extern const std::string AD_KEY_VERSION_NUMBER;
extern const std::string AD_SUPPORTED_ENCTYPES;
extern const std::string AD_KEYWORDS;
extern const std::string AD_MANAGED_BY;
extern const std::string AD_MANAGED_OBJECTS;
extern const std::string AD_CANONICAL_NAME;
// LDAP treats attribute names without regard to case, but std::string's == does not. When a name
// returned by a server is compared with one of these constants, the comparison has to ignore case,
// or a differently capitalised reply counts as another attribute. AD_DN, declared among the
// special attributes, is a separate constant.
extern const std::string AD_DISTINGUISHED_NAME;
extern const std::string AD_DEFAULT_NAMING_CTX;
extern const std::string AD_LDAP_SERVICE_NAME;
extern const std::string AD_FLAGS;
extern const std::string AD_DNS_NAME;
extern const std::string AD_HOME_DIRECTORY;
extern const std::string AD_HOME_DRIVE;
extern const std::string AD_TRUST_ATTRIBUTES;
extern const std::string AD_TRUST_DIRECTION;
// TRUST occurs three times in this identifier, which departs from the simple pattern of
// AD_TRUST_ATTRIBUTES and AD_TRUST_DIRECTION. The two MSRPC_ names that follow stand among the AD_
// names but carry a prefix of their own.
extern const std::string AD_TRUST_TRUSTFORESTTRUSTINFO;
extern const std::string MSRPC_TRUST_FLAGS;
extern const std::string MSRPC_PARENT_INDEX;
extern const std::string AD_TRUST_TYPE;
extern const std::string AD_FLAT_NAME;
extern const std::string AD_NC_NAME;
extern const std::string AD_NETBIOS_NAME;
extern const std::string AD_POSTAL_ADDRESS;

// ---- Agent attributes: site, join, connector and application-server state, group members, zone,
//      shadow fields, extensions
extern const std::string VORN_PREFERRED_SITE;
extern const std::string VORN_SUBNET_SITE;
extern const std::string VORN_JOIN_TIME;
extern const std::string VORN_CURRENT_DC;
extern const std::string VORN_CURRENT_CONNECTOR;
extern const std::string VORN_KELVARD_PROCESS_ELAPSE_TIME;
extern const std::string VORN_COMPUTER_UP_TIME;
extern const std::string VORN_DC_UPDATE_TIME;
extern const std::string VORN_CONNECTOR_UPDATE_TIME;
extern const std::string VORN_ZONE_NAME;
extern const std::string VORN_SHELL_ENABLED;
extern const std::string VORN_COMP_ENABLED;
extern const std::string VORN_CPU;
extern const std::string VORN_TOMCAT_ENABLED;
extern const std::string VORN_JBOSS_ENABLED;
extern const std::string VORN_WEBLOGIC_ENABLED;
extern const std::string VORN_WEBSPHERE_ENABLED;
// Four names start with VORN_GROUP_MEMBERS, this plain one and those with _DN, _OVRD and _BKUP.
// They are independent attributes, so updating one does not update the others; code that needs
// them to agree has to write each one.
extern const std::string VORN_GROUP_MEMBERS;
extern const std::string VORN_GROUP_MEMBERS_DN;
extern const std::string VORN_GROUP_MEMBERS_OVRD;
extern const std::string VORN_GROUP_MEMBERS_BKUP;
extern const std::string VORN_EXPANDED_AD_MEMBERS;
extern const std::string VORN_COMPUTER_MEMBERS;
extern const std::string VORN_MEMBERSHIP_OVR;
extern const std::string VORN_UNIXNAME_OVR;
extern const std::string VORN_OVRD_NAME;
extern const std::string VORN_OVRD_ID;
extern const std::string VORN_SUB_GROUPS;
extern const std::string VORN_DICTIONARY_SUM;
extern const std::string VORN_REQUIRED;
extern const std::string VORN_MANAGED_BY;
extern const std::string VORN_SUBGRP_INCOMPLETELY_EXPANDED;
extern const std::string VORN_ZONE_GUID;
extern const std::string VORN_ZONE_SFU;
extern const std::string VORN_ZONE_SCHEMA;
extern const std::string VORN_ZONE_DESCRIPTION;
extern const std::string VORN_ZONE_PWSYNC;
extern const std::string VORN_ZONE_BASE;
extern const std::string VORN_ALT_DOMAINS;
extern const std::string VORN_OBJ_EXTENDED;
extern const std::string VORN_OBJ_EXTENDED_LAST;
extern const std::string VORN_PARENT_LINK;
extern const std::string VORN_UPN;
extern const std::string VORN_IS_FOREIGN;
extern const std::string VORN_USERPASSWORD;
// From here to VORN_SHADOW_FLAG the names follow the field order of a shadow password entry: last
// change, minimum, maximum, warning, inactive, expire and flag. Keep that order when a table is
// built from them, because the fields of such a line are known only by their position.
extern const std::string VORN_SHADOW_LASTCHANGE;
extern const std::string VORN_SHADOW_MIN;
extern const std::string VORN_SHADOW_MAX;
extern const std::string VORN_SHADOW_WARNING;
extern const std::string VORN_SHADOW_INACTIVE;
extern const std::string VORN_SHADOW_EXPIRE;
extern const std::string VORN_SHADOW_FLAG;
extern const std::string VORN_EXT_FILTER;
extern const std::string VORN_EXT_APPLIED;
extern const std::string VORN_SID;
extern const std::string VORN_SITE;

// ---- Directory attributes, RFC 2307 attributes and object classes
extern const std::string AD_USER_ACCNT_CONTROL;
extern const std::string AD_USER_ACCNT_CTRL_COMPUTED;
extern const std::string AD_DISPLAY_NAME;
extern const std::string AD_NAME;
extern const std::string AD_GIVEN_NAME;
extern const std::string AD_SN;
extern const std::string AD_CN;
extern const std::string AD_OU;
extern const std::string AD_MEMBEROF;
extern const std::string AD_LAST_LOGON;
extern const std::string AD_LOGON_COUNT;
extern const std::string AD_LOCKOUT_TIME;
extern const std::string AD_LOGON_HOURS;
extern const std::string AD_BADPW_TIME;
extern const std::string AD_BADPW_COUNT;
extern const std::string AD_WHEN_CREATED;
extern const std::string AD_WHEN_CHANGED;
extern const std::string AD_USN_CREATED;
extern const std::string AD_USN_CHANGED;
extern const std::string AD_MODIFY_TIME;
extern const std::string AD_TOKEN_GROUPS;
extern const std::string AD_TOKEN_GROUPS_GAU;
extern const std::string AD_ALT_UPN;
extern const std::string AD_RESULTANT_PSO;
extern const std::string AD_PASSWORD_EXPIRY;
extern const std::string AD_PSO_MAX_PW_AGE;
extern const std::string AD_PSO_MIN_PW_AGE;
extern const std::string AD_PSO_BADCOUNT;
extern const std::string AD_PSO_DURATION;
// The AD_R2_ family has no name for groups, whereas the VORN_ and SFU_ families declare one each.
// Code that handles the three families in parallel cannot simply swap the prefix for a group's
// name.
extern const std::string AD_R2_USERNAME;
extern const std::string AD_R2_UID;
extern const std::string AD_R2_GID;
extern const std::string AD_R2_SHELL;
extern const std::string AD_R2_HOMEDIR;
extern const std::string AD_R2_GROUP_MEMBERS;
extern const std::string AD_R2_PASSWORD;
extern const std::string AD_R2_GECOS;
extern const std::string AD_ALT_PWSYNC_PWHASH;
extern const std::string AD_MIT_USER;
extern const std::string AD_OC_TOP;
extern const std::string AD_OC_PERSON;
extern const std::string AD_OC_ORG_PERSON;
// In the Active Directory schema the computer class derives from user, so a test for the user
// class alone also matches computer accounts. Leaving computers out takes a further condition, for
// example one on AD_OC_COMPUTER or on the object category.
extern const std::string AD_OC_USER;
extern const std::string AD_OC_COMPUTER;
extern const std::string AD_NT_SECDESC;
extern const std::string AD_MAIL;
extern const std::string AD_DEPARTMENT;
extern const std::string AD_MOBILE;
extern const std::string AD_TITLE;
extern const std::string AD_TELEPHONE_NUMBER;

// ---- Well-known container, schema and extended-right GUIDs
extern const std::string AD_GUID_COMPUTERS_CONTAINER;
// GUID texts may be written with upper-case or lower-case hexadecimal digits, while std::string
// compares letter by letter. Bring both sides to one form before comparing, or the same GUID can
// appear as two different ones.
extern const std::string AD_GUID_USERS_CONTAINER;
extern const std::string AD_GUID_DOMAIN_CONTROLLERS_CONTAINER;
extern const std::string AD_GUID_SYSTEM_CONTAINER;
extern const std::string AD_GUID_SD_APPLY_GROUP_POLICY;
extern const std::string AD_GUID_SD_SCP_KEYWORDS;
extern const std::string AD_GUID_RESET_PASSWORD;
extern const std::string AD_GUID_OSVERSION;
extern const std::string AD_GUID_OSSERVICEPACK;
extern const std::string AD_GUID_OSHOTFIX;
extern const std::string AD_GUID_OS;
extern const std::string AD_GUID_UAC;
extern const std::string AD_GUID_SPN;
extern const std::string AD_GUID_DNS_HOSTNAME;
extern const std::string AD_GUID_DISPLAYNAME;
extern const std::string AD_GUID_MANAGEDBY;

// ---- RPC interface identifiers
extern const std::string AD_GUID_I_NETLOGON;
extern const std::string AD_GUID_I_LSARPC;
extern const std::string AD_GUID_I_DSSETUP;
extern const std::string AD_GUID_I_SAMR;
extern const std::string AD_GUID_I_DRSUAPI;
extern const std::string AD_GUID_I_EPMP;
extern const std::string AD_GUID_I_CERT_PASSAGE;

// ---- Certificate enrolment rights
extern const std::string AD_GUID_AUTOENROLL_ALLOW;
extern const std::string AD_GUID_ENROLL_ALLOW;

// ---- Cloud attributes
extern const std::string VORN_CLOUD_URL;
extern const std::string VORN_CLOUD_CONNECTOR_PORT;
extern const std::string VORN_CLOUD_CONNECTOR_SITE;
extern const std::string VORN_CLOUD_TENANT_ID;
extern const std::string VORN_CLOUD_PROXY_FQDN;
extern const std::string VORN_CLOUD_PROXY_SCP;
// This and VORN_CLOUD_URL are different attributes, as are VORN_ZONE_TENANT_ID and
// VORN_CLOUD_TENANT_ID. The word ZONE replaces CLOUD in the tenant name but is added to it in the
// URL name, so no single substitution leads from one set to the other.
extern const std::string VORN_ZONE_CLOUD_URL;
extern const std::string VORN_ZONE_TENANT_ID;
extern const std::string VORN_CLOUD_WEB_PROXY;
// There is no underscore between PROXY and ENABLED, unlike in VORN_CLOUD_CONNECTOR_IWA_ENABLED
// just below. Write the identifier as declared.
extern const std::string VORN_CLOUD_WEB_PROXYENABLED;
extern const std::string VORN_CLOUD_CONNECTOR_IWA_ENABLED;
extern const std::string VORN_CLOUD_CONNECTOR_IWA_HOSTNAME;
extern const std::string VORN_CLOUD_CONNECTOR_IWA_USEHTTPS;
extern const std::string VORN_CLOUD_CONNECTOR_IWA_HTTP_PORT;
extern const std::string VORN_CLOUD_CONNECTOR_IWA_HTTPS_PORT;

// ---- Agent attributes: password ages, hashes and tickets, group SID lists, PAC data, DC and
//      domain state, password settings, NIS map entries
extern const std::string AD_PWCHG_WARN;
// These four AD_PWCHG_ names stand with the agent attributes although they carry the AD_ prefix,
// while AD_PWCHG_LAST is declared with the directory attributes. The prefix alone does not show
// that a server can be asked for an attribute.
extern const std::string AD_PWCHG_MIN;
extern const std::string AD_PWCHG_MAX;
extern const std::string AD_PWCHG_MAX_DISPLAY;
extern const std::string VORN_OBJ_TYPE;
extern const std::string VORN_PASSWD_HASH;
extern const std::string VORN_PASSWD_SALT;
extern const std::string VORN_USER_SERVICE_TICKET;
extern const std::string VORN_USER_SERVICE_TICKET_USN;
extern const std::string VORN_USER_SALT;
extern const std::string VORN_HASH_TIME;
extern const std::string VORN_GROUPS;
extern const std::string VORN_GROUPS_PAC;
extern const std::string VORN_GROUPS_PAC_FROM_USER;
// The expiry name for VORN_GROUPS_PAC_FROM_USER leaves out GROUPS, but the one for
// VORN_GROUPS_PAC_PKINIT keeps it. Take each expiry name from this list instead of adding
// _EXPIRE_TIME to the name of the data.
extern const std::string VORN_PAC_FROM_USER_EXPIRE_TIME;
extern const std::string VORN_GROUPS_PAC_PKINIT;
extern const std::string VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME;
extern const std::string VORN_LDAP_FILTER;
extern const std::string VORN_OBJECT_CATEGORY;
extern const std::string VORN_EXTOBJ_USN;
extern const std::string VORN_PREFER_AD_LOGIN;
extern const std::string VORN_PRIMARY_GROUP;
extern const std::string VORN_UNIX_GROUPS;
// Names and numbers are held under separate attributes, VORN_UNIX_GROUPS and this one, and
// likewise VORN_REQUIRED_GROUPS and VORN_REQUIRED_GIDS. Note that the first pair lists groups
// before GIDs and the second the other way round.
extern const std::string VORN_UNIX_GIDS;
extern const std::string VORN_REQUIRED_GIDS;
extern const std::string VORN_REQUIRED_GROUPS;
extern const std::string VORN_FAILED_AUTH_COUNT;
extern const std::string VORN_LOCKOUT_TIME;
extern const std::string VORN_UPDATE_MEMBERSHIP_NEEDED;
extern const std::string VORN_MEMBERSHIP_ACQUIRED;
extern const std::string VORN_UNIX_MEMBERSHIP_ACQUIRED;
extern const std::string VORN_FOREST_NAME;
extern const std::string VORN_DOMAIN_NAME;
extern const std::string VORN_GC_LIST;
extern const std::string VORN_DC_LIST;
extern const std::string VORN_DEAD;
extern const std::string VORN_LAST_SWEEP;
// VORN_DNS_NAME and AD_DNS_NAME are two constants, the first in the agent's group and the second
// among the directory attributes. The common ending is no proof of a common text.
extern const std::string VORN_DNS_NAME;
extern const std::string VORN_DC_GOOD;
extern const std::string VORN_DC_LAST_RESPONSE_TIME;
extern const std::string VORN_DC_LAST_SNIFF;
extern const std::string VORN_DC_TYPE;
extern const std::string VORN_DC_FLAGS;
extern const std::string VORN_DC_NBDOMAIN_NAME;
extern const std::string VORN_DC_SITE;
extern const std::string VORN_DC_CLOSEST_SITE;
extern const std::string VORN_DC_VERSION;
// These four follow the order of the AD_PSO_ names, so the two families can be paired one to one:
// AD_PSO_MAX_PW_AGE with this name, down to AD_PSO_DURATION with VORN_PSO_DURATION.
extern const std::string VORN_PSO_MAX_PW_AGE;
extern const std::string VORN_PSO_MIN_PW_AGE;
extern const std::string VORN_PSO_BADCOUNT;
extern const std::string VORN_PSO_DURATION;
extern const std::string VORN_NETGROUP_NAME;
extern const std::string VORN_NETGROUP_MEMBER_GROUPS;
extern const std::string VORN_NETGROUP_TRIPLES;
extern const std::string VORN_NETGROUP_ALL_TRIPLES;
extern const std::string VORN_NETGROUP_AD_GROUPS;
extern const std::string VORN_PROTOCOL_NAME;
extern const std::string VORN_PROTOCOL_NUMBER;
extern const std::string VORN_PROTOCOL_ALIASES;
extern const std::string VORN_RPC_NAME;
extern const std::string VORN_RPC_NUMBER;
extern const std::string VORN_RPC_ALIASES;
extern const std::string VORN_NET_NAME;
extern const std::string VORN_NET_NET;
extern const std::string VORN_NET_ALIASES;
extern const std::string VORN_HOST_NAME;
extern const std::string VORN_HOST_IPADDR;
extern const std::string VORN_HOST_ALIASES;
extern const std::string VORN_ETHER_ADDR;
extern const std::string VORN_ETHER_NAME;
extern const std::string VORN_ALIAS_NAME;
extern const std::string VORN_ALIAS_MEMBERS;
extern const std::string VORN_SERVICE_NAME;
extern const std::string VORN_SERVICE_PORT;
extern const std::string VORN_SERVICE_PROTO;
extern const std::string VORN_SERVICE_ALIASES;
extern const std::string VORN_AUUSER_NAME;
extern const std::string VORN_AUUSER_ALWAYS;
extern const std::string VORN_AUUSER_NEVER;
extern const std::string VORN_PROF_ATTR_NAME;
// The names of this map follow the colon-separated Solaris prof_attr line: name, res1, res2, desc,
// attr. The two reserved fields still take up a place in that line, so leaving them out when a
// line is built would move the description from the fourth field to the second.
extern const std::string VORN_PROF_ATTR_RES1;
extern const std::string VORN_PROF_ATTR_RES2;
extern const std::string VORN_PROF_ATTR_DESC;
extern const std::string VORN_PROF_ATTR_ATTR;
extern const std::string VORN_EXEC_ATTR_NAME;
extern const std::string VORN_EXEC_ATTR_POLICY;
// In an exec_attr line the order is name, policy, type, res1, res2, id, attr, so the reserved
// fields are the fourth and fifth. They stand second and third in the prof_attr and auth_attr
// lines, which is why one parser with fixed positions cannot serve all of these maps.
extern const std::string VORN_EXEC_ATTR_TYPE;
extern const std::string VORN_EXEC_ATTR_RES1;
extern const std::string VORN_EXEC_ATTR_RES2;
extern const std::string VORN_EXEC_ATTR_ID;
extern const std::string VORN_EXEC_ATTR_ATTR;
extern const std::string VORN_AUTH_ATTR_NAME;
extern const std::string VORN_AUTH_ATTR_RES1;
extern const std::string VORN_AUTH_ATTR_RES2;
extern const std::string VORN_AUTH_ATTR_SHORT_DESC;
extern const std::string VORN_AUTH_ATTR_LONG_DESC;
extern const std::string VORN_AUTH_ATTR_ATTR;
extern const std::string VORN_USER_ATTR_NAME;
extern const std::string VORN_USER_ATTR_QUALIFIER;
extern const std::string VORN_USER_ATTR_RES1;
extern const std::string VORN_USER_ATTR_RES2;
extern const std::string VORN_USER_ATTR_ATTR;
extern const std::string VORN_BOOTPARAMS_NAME;
extern const std::string VORN_BOOTPARAMS_DESC;
extern const std::string VORN_PRINTER_NAME;
extern const std::string VORN_PRINTER_DESC;
extern const std::string VORN_PRINTER_ALIASES;
extern const std::string VORN_PROJECT_NAME;
// The project names keep the field order of a project entry: name, projid, comment, users, groups,
// attr. Keep new tables in that order, as the entry identifies its fields by position alone.
extern const std::string VORN_PROJECT_PROJID;
extern const std::string VORN_PROJECT_COMMENT;
extern const std::string VORN_PROJECT_USERS;
extern const std::string VORN_PROJECT_GROUPS;
extern const std::string VORN_PROJECT_ATTR;
extern const std::string VORN_NETMASK_NAME;
extern const std::string VORN_NETMASK_MASK;
extern const std::string VORN_NSSENTRY_INVALID;
extern const std::string VORN_AUTO_KEY;
extern const std::string VORN_AUTO_INFO;
extern const std::string VORN_AUTO_COMMENT;
extern const std::string VORN_AUTO_MAPNAME;

// ---- Special attributes, markers and prefixes
extern const std::string AD_DN;
extern const std::string AD_SERVER;
extern const std::string GP_SAMACCOUNTTYPE;
extern const std::string VORN_NONEXIST;
// VORN_NONEXIST and VORN_CN_NONEXIST are separate constants. A check for one does not cover the
// other unless their texts happen to agree, so test for the marker that the writing code used.
extern const std::string VORN_CN_NONEXIST;
extern const std::string VORN_CN_MARKER;
extern const std::string VORN_LOCAL_ACCT_MARKER;
extern const std::string VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST;
extern const std::string VORN_SEARCH_MARKER;
extern const std::string VORN_MARKER_CATEGORY;
extern const std::string VORN_SEARCH_LIST;
extern const std::string VORN_SEARCH_SID_LIST;
extern const std::string VORN_SEARCH_SID_LIST_POPULATED;
extern const std::string AD_CATEGORY_SCHEMA;
// Through this copy, an object of this category and one of AD_SCP_CATEGORY cannot be told apart by
// category text. Code that has to treat them differently needs another attribute to decide by.
extern const std::string VORN_EXT_CATEGORY;
extern const std::string VORN_ZONE_CATEGORY;
extern const std::string VORN_LAST_PREVAL_USERS;
extern const std::string VORN_COMPUTER_GROUPS;
extern const std::string VORN_CN_FOREIGN_USER;
extern const std::string VORN_FOREIGN_SERVER;
extern const std::string VORN_IS_FAKEOBJECT;
extern const std::string PRIVATE_GROUP_CN;
extern const std::string AD_ADM_DESCRIPTION;

// ---- Authorization-manager attributes
extern const std::string AZ_ROLE_OPS;
extern const std::string AZ_ROLE_CLASS;
extern const std::string AZ_ROLE_MEMBERS;
extern const std::string AZ_ROLE_TASKS;
extern const std::string AZ_APP_CLASS;
extern const std::string AZ_APP_GROUP_QUERY;
extern const std::string AZ_APP_GROUP_NON_MEMBERS;
extern const std::string AZ_APP_DATA;
extern const std::string AZ_APP_NAME;
extern const std::string AZ_OP_CLASS;
extern const std::string AZ_OP_ID;
extern const std::string AZ_SCOPE_CLASS;
extern const std::string AZ_SCOPE_NAME;
extern const std::string AZ_STORE_CLASS;
extern const std::string AZ_TASK_CLASS;
extern const std::string AZ_TASK_IS_ROLE;
extern const std::string AZ_TASK_OPS;
// This name is AZ_TASK_OPS with the ending _BL and is an attribute of its own. Match the full name
// when searching, since a search for AZ_TASK_OPS returns both.
extern const std::string AZ_TASK_OPS_BL;
extern const std::string AZ_TASK_TASKS;
extern const std::string AZ_ADMIN_MANAGER_CLASS;

// ---- Directory attributes, filters and key prefixes
extern const std::string AD_WBEM_PATH;
extern const std::string AD_WWW_HOME_PAGE;
extern const std::string AD_DN_ONLY;
extern const std::string AD_ALL_OBJECTS;
extern const std::string AD_NETLOGON;
extern const std::string SAM_PREFIX;
// A prefix is joined to a name with +, which yields a new temporary string and leaves the constant
// as it is. A pointer taken with c_str() from such a temporary is dangling once the full
// expression ends, so store the joined string first. A pointer taken from the constant itself
// stays valid until the constant is destroyed at exit.
extern const std::string UPN_PREFIX;
extern const std::string ALTGUID_ATTR;

// ---- Agent attributes: expiry, shell, hashes, SID lists, CPU statistics
extern const std::string VORN_OBJECT_EXPIRETIME;
extern const std::string VORN_USER_REAL_SHELL;
extern const std::string VORN_ATTRIBUTE_HASH;
extern const std::string VORN_OBJ_REFRESHED_FROM_AD;
extern const std::string VORN_UNKNOWN_SIDS;
// This is a second attribute beside VORN_UNKNOWN_SIDS, not another spelling of it. Code that
// removes or copies the one has to name the other too if both are meant.
extern const std::string VORN_UNKNOWN_SIDS_TEMP;
extern const std::string VORN_CPUSTAT_TIME;
extern const std::string VORN_CPUSTAT_USAGE;
extern const std::string VORN_CPUSTAT_NCORE;

// ---- Map object version markers
extern const std::string AUTOMOUNT_MAP_VERSION;
extern const std::string NETGROUP_VERSION;
// The VERSION2 marker has no matching _GUID constant below, and neither has AUTOMOUNT_MAP_VERSION.
// NETGROUP_VERSION_GUID matches the name of the marker above, so do not assume that it also stands
// for this one.
extern const std::string NETGROUP_VERSION2;
extern const std::string PROTOCOL_VERSION;
extern const std::string RPC_VERSION;
extern const std::string HOST_VERSION;
extern const std::string ETHER_VERSION;
extern const std::string NET_VERSION;
extern const std::string NETMASK_VERSION;
extern const std::string ALIAS_VERSION;
extern const std::string SERVICE_VERSION;
extern const std::string AUUSER_VERSION;
extern const std::string PROFATTR_VERSION;
extern const std::string EXECATTR_VERSION;
extern const std::string AUTHATTR_VERSION;
extern const std::string USERATTR_VERSION;
extern const std::string BOOTPARAMS_VERSION;
extern const std::string PRINTER_VERSION;
extern const std::string PROJECT_VERSION;
extern const std::string AUTOMOUNT_VERSION;
extern const std::string AUTOMASTER_VERSION;

// ---- Map object version GUIDs
extern const std::string NETGROUP_VERSION_GUID;
// Apart from GENERIC_VERSION_GUID, each name in this group is the name of a marker above with
// _GUID added, in the same order. Adding a map type with both forms means one line in each group,
// and keeping the order makes a gap easy to see.
extern const std::string PROTOCOL_VERSION_GUID;
extern const std::string RPC_VERSION_GUID;
extern const std::string HOST_VERSION_GUID;
extern const std::string ETHER_VERSION_GUID;
extern const std::string NET_VERSION_GUID;
extern const std::string NETMASK_VERSION_GUID;
extern const std::string ALIAS_VERSION_GUID;
extern const std::string SERVICE_VERSION_GUID;
extern const std::string AUUSER_VERSION_GUID;
extern const std::string PROFATTR_VERSION_GUID;
extern const std::string EXECATTR_VERSION_GUID;
extern const std::string AUTHATTR_VERSION_GUID;
extern const std::string USERATTR_VERSION_GUID;
extern const std::string BOOTPARAMS_VERSION_GUID;
extern const std::string PRINTER_VERSION_GUID;
extern const std::string PROJECT_VERSION_GUID;
extern const std::string AUTOMOUNT_VERSION_GUID;
extern const std::string AUTOMASTER_VERSION_GUID;
// There is no GENERIC_VERSION among the markers, so this GUID has no counterpart there. A table of
// marker and GUID pairs has to leave it out or treat it separately.
extern const std::string GENERIC_VERSION_GUID;

// ---- AIX attribute names
extern const std::string AUTH1_ATTR;
extern const std::string AUTH2_ATTR;
extern const std::string REGISTRY_ATTR;
extern const std::string SYSTEM_ATTR;
extern const std::string ACCT_LOCKED_ATTR;
extern const std::string EXPIRES_ATTR;
extern const std::string MAXAGE_ATTR;
extern const std::string MINAGE_ATTR;
extern const std::string ADMIN_ATTR;
extern const std::string ADMGROUPS_ATTR;
extern const std::string AUDITCLASSES_ATTR;
extern const std::string CORE_COMPRESS_ATTR;
extern const std::string CORE_PATH_ATTR;
extern const std::string CORE_PATHNAME_ATTR;
extern const std::string CORE_NAMING_ATTR;
extern const std::string CORE_NAME_ATTR;
extern const std::string DAEMON_ATTR;
extern const std::string DCE_EXPORT_ATTR;
extern const std::string DICTIONLIST_ATTR;
extern const std::string MINLOWERALPHA_ATTR;
extern const std::string MINUPPERALPHA_ATTR;
extern const std::string MINDIGIT_ATTR;
extern const std::string MINSPECIAL_ATTR;
extern const std::string MINALPHA_ATTR;
extern const std::string MINDIFF_ATTR;
extern const std::string MAXREPEATS_ATTR;
extern const std::string MINLEN_ATTR;
extern const std::string MINOTHER_ATTR;
// ATTR appears twice in this name, and in the two that follow. Callers have to repeat the double
// ending, since the single form is not declared.
extern const std::string MAXEXPIRED_ATTR_ATTR;
extern const std::string HISTEXPIRE_ATTR_ATTR;
// The identifier reads HISTESIZE, while its partner among the VORN_ names is VORN_HISTSIZE,
// without the E. Both the extra letter and the double ending matter when searching for uses.
extern const std::string HISTESIZE_ATTR_ATTR;
extern const std::string LOGINCHK_ATTR;
extern const std::string LOGINTIMES_ATTR;
extern const std::string LOGINRETRIES_ATTR;
extern const std::string PROJECTS_ATTR;
extern const std::string PWDCHECKS_ATTR;
extern const std::string PWDWARNTIME_ATTR;
extern const std::string RLOGINCHK_ATTR;
extern const std::string TELNETCHK_ATTR;
extern const std::string SUCHK_ATTR;
extern const std::string SUGROUPS_ATTR;
extern const std::string TPATH_ATTR;
extern const std::string TTY_ATTR;
extern const std::string UMASK_ATTR;
extern const std::string EFS_ADMINKS_ACCESS_ATTR;
extern const std::string EFS_CHANGE_BY_USER_ATTR;
extern const std::string EFS_FILE_ALGO_ATTR;
extern const std::string EFS_KS_MODE_ATTR;
extern const std::string EFS_KS_ACCESS_ATTR;
extern const std::string EFS_KS_ALGO_ATTR;
extern const std::string UDEFSL_ATTR;
extern const std::string UMAXSL_ATTR;
extern const std::string UMINSL_ATTR;
extern const std::string UDEFTL_ATTR;
extern const std::string UMAXTL_ATTR;
extern const std::string UMINTL_ATTR;
extern const std::string USL_ATTR;
extern const std::string UEFFSL_ATTR;
extern const std::string UTL_ATTR;
extern const std::string UEFFTL_ATTR;
extern const std::string UMAXCL_ATTR;
extern const std::string UMINCL_ATTR;
extern const std::string CAPABILITIES_ATTR;
extern const std::string DFLT_ROLES_ATTR;
// The limits keep the same arrangement as among the VORN_ names, seven followed by their seven
// _HARD forms. Here _ATTR comes after _HARD, so the hard form of this one is UFSIZE_HARD_ATTR.
extern const std::string UFSIZE_ATTR;
extern const std::string UCORE_ATTR;
extern const std::string UCPU_ATTR;
extern const std::string UDATA_ATTR;
extern const std::string URSS_ATTR;
extern const std::string USTACK_ATTR;
extern const std::string UNOFILES_ATTR;
extern const std::string UFSIZE_HARD_ATTR;
extern const std::string UCORE_HARD_ATTR;
extern const std::string UCPU_HARD_ATTR;
extern const std::string UDATA_HARD_ATTR;
extern const std::string URSS_HARD_ATTR;
extern const std::string USTACK_HARD_ATTR;
extern const std::string UNOFILES_HARD_ATTR;
extern const std::string UTHREADS_ATTR;
extern const std::string UNPROC_ATTR;
extern const std::string UTHREADS_HARD_ATTR;
extern const std::string UNPROC_HARD_ATTR;
extern const std::string ULIMIT_ATTR;
extern const std::string SYSENV_ATTR;
extern const std::string USRENV_ATTR;
extern const std::string ROLES_ATTR;
// This name has no VORN_PASSWD in the AIX group above; the nearest names, VORN_PASSWD_HASH and
// VORN_USERPASSWORD, belong to other groups. Do not treat them as its partner.
extern const std::string PASSWD_ATTR;
extern const std::string LASTUP_ATTR;
extern const std::string FLAGS_ATTR;
extern const std::string LASTTIME_ATTR;
extern const std::string ULASTTIME_ATTR;
extern const std::string LASTTTY_ATTR;
// There is no underscore before ATTR, so a search for _ATTR misses this constant. It also has no
// VORN_ULASTTTY beside it, unlike ULASTTIME_ATTR and ULASTHOST_ATTR, which do have VORN_ partners.
extern const std::string ULASTTTYATTR;
extern const std::string LASTHOST_ATTR;
extern const std::string ULASTHOST_ATTR;
extern const std::string ULOGCNT_ATTR;
// ADMS closes this list, but VORN_ADMS follows VORN_ULIMIT in the other one, a further case where
// the positions in the two lists do not correspond.
extern const std::string ADMS_ATTR;

// ---- Provisioning priority and local group members
extern const std::string TEVRA_PRIMARYGROUP_PRIORITY;
// A new constant needs a declaration here and exactly one definition, in a unit that includes this
// header. If the declaration is missing there, the const definition gets internal linkage and
// other units fail to link. These strings are destroyed after the static objects of units built
// later, but a thread still running at exit may outlive them.
extern const std::string LOCAL_GROUP_MEMBERS;

#endif  // JUVO_LUMO_NAMES_H_
