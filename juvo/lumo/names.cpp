// The constants of the names table. They are built with the highest start-up
// priority a program may request, so that every other unit's start-up code
// (which runs at the default priority) already finds them holding their values;
// within this unit they are built in table order, so a constant defined as a
// copy of another is built after its source. They are destroyed after main
// returns, in reverse order.
#include "names.h"

#define JUVO_NAMES_FIRST __attribute__((init_priority(101)))

// ---- Run-queue names
const std::string MAIN_RUN_QUEUE JUVO_NAMES_FIRST = "bg-MAIN";
const std::string SECOND_RUN_QUEUE JUVO_NAMES_FIRST = "bg-SECOND";

// ---- Logging
namespace vorn {
namespace PN {
const std::string ROOT_LOGGER_NAME JUVO_NAMES_FIRST = "log";
const std::string LOGGER_PROGRAM_IGNORE JUVO_NAMES_FIRST = "logger.program.ignore";
const std::string LOGGER_DESTINATION JUVO_NAMES_FIRST = "logger.destination";
const std::string LOGGER_FACILITY JUVO_NAMES_FIRST = "logger.facility";
const std::string LOGGER_OPENLOG JUVO_NAMES_FIRST = "logger.openlog";
const std::string LOGGER_QUEUE_SIZE JUVO_NAMES_FIRST = "logger.queue.size";
const std::string LOGGER_SHOW_MORE JUVO_NAMES_FIRST = "logger.showmore";
const std::string LOGGER_FILE_MAXCOUNT JUVO_NAMES_FIRST = "logger.file.maxcount";
const std::string LOGGER_FILE_MAXSIZE JUVO_NAMES_FIRST = "logger.file.maxsize";
const std::string LOGGER_FILE_FLUSH_FREQUENCY JUVO_NAMES_FIRST = "logger.file.flush.frequency";
const std::string LOGGER_FILE_ZIP_BACKUP JUVO_NAMES_FIRST = "logger.file.zip.backup";
const std::string ROOT_MEMORY_NAME JUVO_NAMES_FIRST = "logger.memory.log";
const std::string LOGGER_MEMORY_ENABLED JUVO_NAMES_FIRST = "logger.memory.enabled";
const std::string LOGGER_MEMORY_SIZE JUVO_NAMES_FIRST = "logger.memory.bufsize";
const std::string LOGGER_MEMORY_LOG_LEVEL JUVO_NAMES_FIRST = "logger.memory.log";
}  // namespace PN
}  // namespace vorn

// ---- Pluggable authentication
namespace vorn {
namespace PN {
const std::string PAM_SET_ENV JUVO_NAMES_FIRST = "pam.setenv";
const std::string PAM_PWD_MSG JUVO_NAMES_FIRST = "pam.password.enter.mesg";
const std::string PAM_CHG_MSG JUVO_NAMES_FIRST = "pam.password.change.mesg";
const std::string PAM_MUST_CHANGE_PW_MSG JUVO_NAMES_FIRST = "pam.password.change.required.mesg";
const std::string PAM_OLD_MSG JUVO_NAMES_FIRST = "pam.password.old.mesg";
const std::string PAM_NEW_MSG JUVO_NAMES_FIRST = "pam.password.new.mesg";
const std::string PAM_RENEW_MSG JUVO_NAMES_FIRST = "pam.password.confirm.mesg";
const std::string PAM_ACCOUNT_LOCKED_MSG JUVO_NAMES_FIRST = "pam.account.locked.mesg";
const std::string PAM_ACCT_EXPIRED_MSG JUVO_NAMES_FIRST = "pam.account.expired.mesg";
const std::string PAM_ACCT_DISABLED_MSG JUVO_NAMES_FIRST = "pam.account.disabled.mesg";
const std::string PAM_WORKSTATION_DENIED_MSG JUVO_NAMES_FIRST = "pam.workstation.denied.mesg";
const std::string PAM_AUTHFAIL_MSG JUVO_NAMES_FIRST = "pam.auth.failure.mesg";
const std::string PAM_AUTH_CREATE_KRB5_CACHE JUVO_NAMES_FIRST = "pam.auth.create.krb5.cache";
const std::string PAM_NOMATCH_MSG JUVO_NAMES_FIRST = "pam.password.new.mismatch.mesg";
const std::string PAM_NONULL_MSG JUVO_NAMES_FIRST = "pam.password.empty.mesg";
const std::string PAM_CHG_POLICY_VIOLATION_MSG JUVO_NAMES_FIRST = "pam.policy.violation.mesg";
const std::string PAM_SKEL_DIR JUVO_NAMES_FIRST = "pam.homeskel.dir";
const std::string PAM_TREECOPY_RETRY_DELAY JUVO_NAMES_FIRST = "pam.treecopy.retry.delay";
const std::string PAM_HOMEDIR_PERMS JUVO_NAMES_FIRST = "pam.homedir.perms";
const std::string PAM_HOMEDIR_PERMS_RECURSIVE JUVO_NAMES_FIRST = "pam.homedir.perms.recursive";
const std::string PAM_HOMEDIR_CREATE JUVO_NAMES_FIRST = "pam.homedir.create";
const std::string PAM_CREATING_HOMEDIR_MSG JUVO_NAMES_FIRST = "pam.homedir.create.mesg";
const std::string PAM_HOMEDIR_CREATE_HOOK JUVO_NAMES_FIRST = "pam.homedir.create.hook";
const std::string PAM_HOMEDIR_CREATE_FOLLOW_SYMLINK JUVO_NAMES_FIRST =
    "pam.homedir.create.follow.symlink";
const std::string PAM_IGNORE_USERS JUVO_NAMES_FIRST = "pam.ignore.users";
const std::string PAM_ALLOW_USERS JUVO_NAMES_FIRST = "pam.allow.users";
const std::string PAM_ALLOW_GROUPS JUVO_NAMES_FIRST = "pam.allow.groups";
const std::string PAM_DENY_USERS JUVO_NAMES_FIRST = "pam.deny.users";
const std::string PAM_DENY_GROUPS JUVO_NAMES_FIRST = "pam.deny.groups";
const std::string PAM_MUNGE_DISALLOWED_USERS JUVO_NAMES_FIRST = "pam.deny.change.shell";
const std::string PAM_PW_WILL_EXP_MSG JUVO_NAMES_FIRST = "pam.password.expiry.warn.mesg";
const std::string PAM_PWD_EXP_WARN JUVO_NAMES_FIRST = "pam.password.expiry.warn";
const std::string PAM_UID_CONFLICT JUVO_NAMES_FIRST = "pam.uid.conflict";
const std::string PAM_LOCAL_ACCT_CONFLICT_NAME JUVO_NAMES_FIRST = "pam.account.conflict.name.mesg";
const std::string PAM_LOCAL_ACCT_CONFLICT_UID JUVO_NAMES_FIRST = "pam.account.conflict.uid.mesg";
const std::string PAM_LOCAL_ACCT_CONFLICT_BOTH JUVO_NAMES_FIRST = "pam.account.conflict.both.mesg";
const std::string PAM_NO_AD_USING_LOCAL JUVO_NAMES_FIRST = "pam.kelvard.down.mesg";
const std::string PAM_CREATE_K5LOGIN JUVO_NAMES_FIRST = "pam.create.k5login";
const std::string PAM_MAPUSER JUVO_NAMES_FIRST = "pam.mapuser.";
const std::string PAM_ALLOW_OVERRIDE JUVO_NAMES_FIRST = "pam.allow.override";
const std::string PAM_ALLOW_PW_EXPIRED_ACCESS JUVO_NAMES_FIRST =
    "pam.allow.password.expired.access";
const std::string PAM_ALLOW_PW_EXPIRED_ACCESS_MSG JUVO_NAMES_FIRST =
    "pam.allow.password.expired.access.mesg";
const std::string PAM_ALLOW_PW_CHANGE JUVO_NAMES_FIRST = "pam.allow.password.change";
const std::string PAM_ALLOW_PW_CHANGE_MSG JUVO_NAMES_FIRST = "pam.allow.password.change.mesg";
const std::string PAM_CONFIG_PRECEDING_AUTHLIBS JUVO_NAMES_FIRST = "pam.config.preceding.authlibs";
const std::string PAM_CONFIG_PROGRAM_IGNORE JUVO_NAMES_FIRST = "pam.config.program.ignore";
const std::string PAM_CONFIG_PROGRAM_CHECK JUVO_NAMES_FIRST = "pam.config.program.check";
const std::string PAM_NTLM_AUTH_DOMAINS JUVO_NAMES_FIRST = "pam.ntlm.auth.domains";
const std::string PAM_SETCRED_RESPECT_SUFFICIENT JUVO_NAMES_FIRST =
    "pam.setcred.respect.sufficient";
const std::string PAM_SETCRED_SUPPORT_REINITIALIZE JUVO_NAMES_FIRST =
    "pam.setcred.support.reinitialize";
const std::string PAM_SETCRED_SUPPORT_REFRESH JUVO_NAMES_FIRST = "pam.setcred.support.refresh";
const std::string PAM_NONROOT_SETCRED_ALLOW JUVO_NAMES_FIRST = "kelvard.pam.nonroot.setcred.allow";
}  // namespace PN
}  // namespace vorn

// ---- NTLM
namespace vorn {
namespace PN {
const std::string NTLM_SEPARATORS JUVO_NAMES_FIRST = "kelvard.ntlm.separators";
const std::string VORN_NTLM_DOMAINS JUVO_NAMES_FIRST = "kelvard.ntlm.domains";
const std::string NTLM_VERSION JUVO_NAMES_FIRST = "kelvard.ntlm.version";
const std::string VORN_NTLM_USE_NETLOGON JUVO_NAMES_FIRST = "kelvard.ntlm.use.netlogon";
const std::string NTLM_SEND_LM_RESPONSE JUVO_NAMES_FIRST = "kelvard.ntlm.send.lm.response";
const std::string NTLM_SMB_CONN_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ntlm.smb.conn.timeout";
const std::string NTLM_ADNTLM_LIST_REFRESH_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.ntlm.adntlm.list.refresh.interval";
}  // namespace PN
}  // namespace vorn

// ---- Password-change tool messages
namespace vorn {
namespace PN {
const std::string PENNIK_CHANGE_DISABLED_MSG JUVO_NAMES_FIRST =
    "pennik.password.change.disabled.mesg";
const std::string PENNIK_CHANGE_PERM_MSG JUVO_NAMES_FIRST = "pennik.password.change.perm.mesg";
const std::string PENNIK_ACCT_DISABLED_MSG JUVO_NAMES_FIRST = "pennik.account.disabled.mesg";
const std::string PENNIK_INVALID_USER_OR_PWD_MSG JUVO_NAMES_FIRST = "pennik.account.invalid.mesg";
}  // namespace PN
}  // namespace vorn

// ---- Directory access: time-outs, trusts, domain and UPN filters, local RPC, paged searches
namespace vorn {
namespace PN {
const std::string DNS_CACHE_TIMEOUT JUVO_NAMES_FIRST = "dns.cache.timeout";
const std::string UDP_SEARCH_TIMEOUT JUVO_NAMES_FIRST = "kelvard.udp.timeout";
const std::string LDAP_BIND_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ldap.timeout";
const std::string LDAP_SEND_TIMEOUT JUVO_NAMES_FIRST = "ldap.send.timeout";
const std::string LDAP_RECV_TIMEOUT JUVO_NAMES_FIRST = "ldap.recv.timeout";
const std::string LDAP_USE_CNF_FILTER JUVO_NAMES_FIRST = "ldap.use.conflict.filter";
const std::string TRUST_SEARCH_ENABLED JUVO_NAMES_FIRST = "kelvard.ldap.trust.enabled";
const std::string TRUST_SEARCH_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ldap.trust.timeout";
const std::string TRUST_SEARCH_LOCAL JUVO_NAMES_FIRST = "kelvard.ldap.trust.local.domain.only";
const std::string SKIP_UNUSED_OUTBOUND_TRUSTS JUVO_NAMES_FIRST =
    "kelvard.skip.unused.outbound.trusts";
const std::string SKIP_INBOUND_TRUSTS JUVO_NAMES_FIRST = "kelvard.skip.inbound.trusts";
const std::string TRUST_EXCLUDED_DOMAINS JUVO_NAMES_FIRST = "kelvard.ldap.trust.excluded.domains";
const std::string DOMAIN_BLOCK JUVO_NAMES_FIRST = "kelvard.excluded.domains";
const std::string DOMAIN_ALLOW JUVO_NAMES_FIRST = "kelvard.included.domains";
const std::string NTLM_BLOCK JUVO_NAMES_FIRST = "kelvard.excluded.ntlm.domains";
const std::string NTLM_ALLOW JUVO_NAMES_FIRST = "kelvard.included.ntlm.domains";
const std::string UPN_BLOCK JUVO_NAMES_FIRST = "kelvard.excluded.upn.suffixes";
const std::string UPN_ALLOW JUVO_NAMES_FIRST = "kelvard.included.upn.suffixes";
const std::string VORND_EXIT_ON_INCOMPLETE_ZH JUVO_NAMES_FIRST =
    "kelvard.exit.on.incomplete.zone.hierarchy";
const std::string LDAP_SOCKET_CONNECT_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ldap.socket.timeout";
const std::string LDAP_SASL_MAXBUFSIZE JUVO_NAMES_FIRST = "kelvard.ldap.sasl.maxbufsize";
const std::string VORND_LUMO2_RECV_TIMEOUT JUVO_NAMES_FIRST = "kelvard.lumo2.receive.timeout";
const std::string VORND_LUMO2_SEND_TIMEOUT JUVO_NAMES_FIRST = "kelvard.lumo2.send.timeout";
const std::string LDAP_PACKET_ENCRYPT JUVO_NAMES_FIRST = "kelvard.ldap.packet.encrypt";
const std::string VORND_PAGED_SEARCH_MAX JUVO_NAMES_FIRST = "kelvard.paged.search.max";
const std::string VORND_PAGED_SEARCH_MAX_CONN JUVO_NAMES_FIRST = "kelvard.paged.search.max_conn";
const std::string VORND_PAGED_SEARCH_WAIT_MS JUVO_NAMES_FIRST = "kelvard.paged.search.wait.ms";
}  // namespace PN
}  // namespace vorn

// ---- Agent service: configuration editing, client sockets and threads, resources
namespace vorn {
namespace PN {
const std::string VORND_AUTOEDIT JUVO_NAMES_FIRST = "kelvard.autoedit";
const std::string VORND_SOCKET JUVO_NAMES_FIRST = "kelvard.clients.socket";
const std::string VORND_SOCKET2 JUVO_NAMES_FIRST = "kelvard.clients.socket2";
const std::string VORND_CLIENT_IDLE_TIMEOUT JUVO_NAMES_FIRST = "kelvard.client.idle.timeout";
const std::string VORND_LISTEN_BACKLOG JUVO_NAMES_FIRST = "kelvard.clients.listen.backlog";
const std::string VORND_NUM_CLIENT_THREADS JUVO_NAMES_FIRST = "kelvard.clients.threads";
const std::string VORND_MAX_CLIENT_THREADS JUVO_NAMES_FIRST = "kelvard.clients.threads.max";
const std::string VORND_STACKSIZE_CLIENT_THREADS JUVO_NAMES_FIRST =
    "kelvard.clients.threads.stacksize";
const std::string VORND_USE_THREAD_PRIORITY JUVO_NAMES_FIRST = "kelvard.clients.threads.priority";
const std::string VORND_DATA_SEG_SIZE JUVO_NAMES_FIRST = "kelvard.ulimit.data.seg.size";
const std::string VORND_CLIENTS_DONE_POLL JUVO_NAMES_FIRST = "kelvard.clients.threads.poll";
const std::string VORND_USE_ALL_CPUS JUVO_NAMES_FIRST = "kelvard.use.all.cpus";
const std::string VORND_MAX_ARENA_NUMBER JUVO_NAMES_FIRST = "kelvard.max.arena.number";
}  // namespace PN
}  // namespace vorn

// ---- Object cache, group membership and password hashes
namespace vorn {
namespace PN {
const std::string VORND_CHECK_USN JUVO_NAMES_FIRST = "kelvard.cache.checkusn";
const std::string VORND_CACHE_EXPIRES JUVO_NAMES_FIRST = "kelvard.cache.expires";
const std::string VORND_CACHE_REFRESH JUVO_NAMES_FIRST = "kelvard.cache.refresh";
const std::string VORND_CACHE_BUFFER_MAX JUVO_NAMES_FIRST = "kelvard.cache.buffer.size";
const std::string VORND_NEGATIVE_CACHE_LIFE JUVO_NAMES_FIRST = "kelvard.cache.negative.lifetime";
const std::string VORND_OBJECT_CACHE_LIFE JUVO_NAMES_FIRST = "kelvard.cache.object.lifetime";
const std::string VORND_CACHE_FLUSH_INTERVAL JUVO_NAMES_FIRST = "kelvard.cache.flush.interval";
const std::string VORND_CACHE_FLUSH_INTERVAL_QZ JUVO_NAMES_FIRST =
    "kelvard.cache.flush.interval.qz";
const std::string VORND_CACHE_CLEANUP_INTERVAL JUVO_NAMES_FIRST = "kelvard.cache.cleanup.interval";
const std::string VORND_CACHE_ENCRYPT JUVO_NAMES_FIRST = "kelvard.cache.encrypt";
const std::string VORND_CACHE_ENCTYPE JUVO_NAMES_FIRST = "kelvard.cache.encryption.type";
const std::string VORND_CACHE_DISABLE JUVO_NAMES_FIRST = "kelvard.cache.disable";
const std::string VORND_CACHE_UPN_INDEX JUVO_NAMES_FIRST = "kelvard.cache.upn.index";
const std::string VORND_CACHE_USE_PREFERRED_LOGIN_DOMAINS JUVO_NAMES_FIRST =
    "kelvard.cache.use.preferred.login.domains";
const std::string VORND_PREFERRED_LOGIN_DOMAINS JUVO_NAMES_FIRST =
    "kelvard.preferred.login.domains";
const std::string VORND_LOOKUP_PREFERRED_LOGIN_DOMAINS_ONLY JUVO_NAMES_FIRST =
    "kelvard.lookup.preferred.login.domains.only";
const std::string VORND_CACHE_FORCE_UPDATE_INDEX JUVO_NAMES_FIRST =
    "kelvard.cache.index.update.force";
const std::string VORND_20_COMPAT JUVO_NAMES_FIRST = "kelvard.version2.compatible";
const std::string USE_TOKEN_GROUPS JUVO_NAMES_FIRST = "kelvard.use.tokengroups";
const std::string USE_KERBEROS_PAC JUVO_NAMES_FIRST = "kelvard.use.pac";
const std::string USE_KERBEROS_S4U JUVO_NAMES_FIRST = "kelvard.use.s4u";
const std::string VORND_GET_PRIMARY_GROUP JUVO_NAMES_FIRST = "kelvard.get.primarygroup.membership";
const std::string VORND_GET_GROUP_MEMBERSHIP JUVO_NAMES_FIRST = "kelvard.get.group.membership";
const std::string VORDN_GET_BUILTIN_GROUPS JUVO_NAMES_FIRST = "kelvard.get.builtin.membership";
const std::string VORND_HASH_ALLOW JUVO_NAMES_FIRST = "kelvard.hash.allow";
const std::string VORND_HASH_DENY JUVO_NAMES_FIRST = "kelvard.hash.deny";
const std::string VORND_HASH_EXPIRES JUVO_NAMES_FIRST = "kelvard.hash.expires";
const std::string VORND_PREFER_CACHE_TO_VALIDATE JUVO_NAMES_FIRST =
    "kelvard.prefer.cache.validation";
const std::string VORND_DUMP_CORE JUVO_NAMES_FIRST = "kelvard.dumpcore";
}  // namespace PN
}  // namespace vorn

// ---- Kerberos
namespace vorn {
namespace PN {
const std::string KRB5_PASSWD_CHECK_S_ADDRESS JUVO_NAMES_FIRST =
    "kelvard.krb5.passwd_check_s_address";
const std::string KRB5_USE_ADDRESSES JUVO_NAMES_FIRST = "kelvard.krb5.use.addresses";
const std::string KRB5_SEND_NETBIOS_NAME JUVO_NAMES_FIRST = "kelvard.krb5.send.netbios.name";
const std::string KRB5_EXTRA_ADDRESSES JUVO_NAMES_FIRST = "kelvard.krb5.extra_addresses";
const std::string KRB5_MANAGED_ACCOUNTS JUVO_NAMES_FIRST = "kelvard.krb5.managed.accounts";
const std::string KRB5_KEYTAB_NAME JUVO_NAMES_FIRST = "kelvard.krb5.keytab";
const std::string KRB5_SPNS JUVO_NAMES_FIRST = "kelvard.krb5.service.principals";
const std::string KRB5_TKT_ENCLIST JUVO_NAMES_FIRST = "kelvard.krb5.tkt.encryption.types";
const std::string KRB5_PERMITTED_ENCLIST JUVO_NAMES_FIRST =
    "kelvard.krb5.permitted.encryption.types";
const std::string KRB5_TKT_ENCLIST_STRICT JUVO_NAMES_FIRST =
    "kelvard.krb5.tkt.encryption.types.strict";
const std::string KRB5_PERMITTED_ENCLIST_STRICT JUVO_NAMES_FIRST =
    "kelvard.krb5.permitted.encryption.types.strict";
const std::string KRB5_ALLOW_WEAK_CRYPTO JUVO_NAMES_FIRST = "kelvard.krb5.allow_weak_crypto";
const std::string KRB5_KEYTAB_ENTRIES JUVO_NAMES_FIRST = "kelvard.krb5.keytab.entries";
const std::string KRB5_SUPPORT_ALT_IDENTITIES JUVO_NAMES_FIRST = "krb5.support.alt.identities";
const std::string KRB5_KEYTAB_CLEAN_NON_FIPS_ENCTYPES JUVO_NAMES_FIRST =
    "kelvard.krb5.keytab.clean.nonfips.enctypes";
const std::string AUTOEDIT_VIA_BINARY JUVO_NAMES_FIRST = "autoedit.via.binary";
const std::string VORND_SUB_GROUP_USN_CHECK JUVO_NAMES_FIRST =
    "kelvard.group.membership.subgroup.usncheck";
const std::string VORND_SFU_SCHEMA_FORCE_MSSFU30 JUVO_NAMES_FIRST =
    "kelvard.sfu.schema.force.mssfu30";
const std::string VORND_SCHEMA_EXTENSIONS_SEARCH_ADD_PAGED_CONTROL JUVO_NAMES_FIRST =
    "kelvard.schema.extensions.search.add.paged.control";
const std::string VORND_SCHEMA_EXTENSIONS_SEARCH_SKIP_DISPLAYNAME_FILTER JUVO_NAMES_FIRST =
    "kelvard.schema.extensions.search.skip.displayname.filter";
const std::string MICROSOFT_PAM_PRIV_ESCALATION_ENABLED JUVO_NAMES_FIRST =
    "microsoft.pam.privilege.escalation.enabled";
const std::string VORND_GROUP_IGNORE_BLOCKED_DOMAIN_MEMBERS JUVO_NAMES_FIRST =
    "kelvard.group.ignore.blocked.domain.members";
const std::string VORND_USER_TRIGGER_GROUP_REFRESH JUVO_NAMES_FIRST =
    "kelvard.user.trigger.group.refresh";
const std::string VORND_USER_TRIGGER_GROUP_REFRESH_FORCE_EXPIRE JUVO_NAMES_FIRST =
    "kelvard.user.trigger.group.refresh.force.expire";
const std::string VORND_USER_TRIGGER_GROUP_REFRESH_ONLY_ZONE_GROUPS JUVO_NAMES_FIRST =
    "kelvard.user.trigger.group.refresh.only.zone.groups";
const std::string VORND_USER_FLUSH_CHANGED_PARENT_GROUPS JUVO_NAMES_FIRST =
    "kelvard.user.flush.changed.parent.groups";
const std::string ACCOUNT_KEYTAB JUVO_NAMES_FIRST = "krb5.keytab";
const std::string ACCOUNT_SPNS JUVO_NAMES_FIRST = "krb5.service.principals";
const std::string ACCOUNT_TKT_ENCTYPES JUVO_NAMES_FIRST = "krb5.tkt.encryption.types";
const std::string ACCOUNT_KEYTAB_ENTRIES JUVO_NAMES_FIRST = "krb5.keytab.entries";
const std::string KRB5_PRINCIPAL JUVO_NAMES_FIRST = "kelvard.krb5.principal";
const std::string KRB5_PRINCIPAL_LOWER JUVO_NAMES_FIRST = "kelvard.krb5.principal.lower";
const std::string KRB5_PASSWORD_CHANGE_DAYS JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.interval";
const std::string KRB5_PASSWORD_CHANGE_OFFSET_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.random_offset.interval";
const std::string KRB5_PASSWORD_CHANGE_FACTOR JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.secs_per_day";
const std::string KRB5_PASSWORD_CHANGE_VERIFY_RETRIES JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.verify.retries";
const std::string KRB5_PASSWORD_CHANGE_VERIFY_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.verify.interval";
const std::string KRB5_PASSWORD_CHANGE_HOOK JUVO_NAMES_FIRST = "kelvard.krb5.password.change.hook";
const std::string KRB5_CONFFILE_NAME JUVO_NAMES_FIRST = "kelvard.krb5.conf.file";
const std::string KRB5_CONFFILE_NAME_CUSTOM JUVO_NAMES_FIRST = "kelvard.krb5.conf.file.custom";
const std::string KRB5_VORND_AUTOEDIT JUVO_NAMES_FIRST = "kelvard.krb5.autoedit";
const std::string KRB5_CONF_DOMAINREALM JUVO_NAMES_FIRST = "kelvard.krb5.conf.domain_realm";
const std::string KRB5_CONF_DOMAINREALM_STRICT JUVO_NAMES_FIRST =
    "kelvard.krb5.conf.domain_realm.strict";
const std::string KRB5_CONF_DOMAINREALM_ANYSITE JUVO_NAMES_FIRST =
    "kelvard.krb5.conf.domain_realm.anysite";
const std::string KRB5_CONF_REALM_ADMIN_SERVER JUVO_NAMES_FIRST =
    "kelvard.krb5.conf.realm.admin_server";
const std::string KRB5_CONF_DISABLE_PLUGIN_CCSELECT JUVO_NAMES_FIRST =
    "krb5.conf.plugins.ccselect.disable";
const std::string KRB5_CONF_K5LOGIN_DIR JUVO_NAMES_FIRST = "krb5.conf.k5login.directory";
const std::string KRB5_CONF_KCM_SOCKET_PATH JUVO_NAMES_FIRST = "krb5.conf.kcm.socket.path";
const std::string KRB5_CONF_KCM_SOCKET_PATH_SECURE_USABLE_CHECK JUVO_NAMES_FIRST =
    "krb5.conf.kcm.socket.path.secure.usable.check";
const std::string RANDOM_PASSWORD_GENERATE_TRY JUVO_NAMES_FIRST =
    "kelvard.random.password.generate.try";
const std::string RANDOM_PASSWORD_COMPLEXITY_PATTERN JUVO_NAMES_FIRST =
    "kelvard.random.password.complexity.pattern";
const std::string RANDOM_PASSWORD_LENGTH_MIN JUVO_NAMES_FIRST =
    "kelvard.random.password.length.min";
const std::string RANDOM_PASSWORD_LENGTH_MAX JUVO_NAMES_FIRST =
    "kelvard.random.password.length.max";
const std::string KRB5_JOIN_CONFFILE_NAME JUVO_NAMES_FIRST = "nestrel.krb5.conf.file";
const std::string KRB5_CONF_UPDATE_INTERVAL JUVO_NAMES_FIRST = "krb5.config.update";
const std::string KRB5_CONF_UPDATE_FAIL_INTERVAL JUVO_NAMES_FIRST = "krb5.config.update.fail";
const std::string VORND_DC_SWITCH_UPDATE_KRB5_CONF JUVO_NAMES_FIRST =
    "kelvard.dc.switch.update.krb5.conf";
const std::string KRB5_FORWARDABLE_USER_TGTS JUVO_NAMES_FIRST = "krb5.forwardable.user.tickets";
const std::string KRB5_CCACHE_FILE_NAME JUVO_NAMES_FIRST = "kelvard.krb5.ccache.file";
const std::string KRB5_PERMIT_DNS_SPN_LOOKUPS JUVO_NAMES_FIRST = "krb5.permit.dns.spn.lookups";
const std::string KRB5_CCACHE_TYPE JUVO_NAMES_FIRST = "krb5.ccache_type";
const std::string KRB5_FAKE_W2K_KVNO JUVO_NAMES_FIRST = "krb5.generate.kvno";
const std::string KRB5_FORCE_TCP JUVO_NAMES_FIRST = "krb5.forcetcp";
const std::string KRB5_UDP_PREF_LIMIT JUVO_NAMES_FIRST = "krb5.udp.preference.limit";
const std::string KRB5_DNSLOOKUPKDC JUVO_NAMES_FIRST = "krb5.use.dns.lookup.kdc";
const std::string KRB5_DNSLOOKUPREALM JUVO_NAMES_FIRST = "krb5.use.dns.lookup.realm";
const std::string KRB5_KDCTIMESYNC JUVO_NAMES_FIRST = "krb5.use.kdc.timesync";
const std::string KRB5_INFINITE_RENEWAL JUVO_NAMES_FIRST = "krb5.cache.infinite.renewal";
const std::string KRB5_VERIFY_CREDENTIALS JUVO_NAMES_FIRST = "krb5.verify.credentials";
const std::string KRB5_PAC_VALIDATION JUVO_NAMES_FIRST = "krb5.pac.validation";
const std::string KRB5_ALLOW_WEAK_KEYS JUVO_NAMES_FIRST = "krb5.allow.weak.keys";
const std::string KRB5_UNIQUE_CACHE_FILES JUVO_NAMES_FIRST = "krb5.unique.cache.files";
const std::string KRB5_CACHE_FILE_NAME_COMPAT JUVO_NAMES_FIRST = "krb5.cache.file.name.compat";
}  // namespace PN
}  // namespace vorn

// ---- Default schema
namespace vorn {
namespace PN {
const std::string ZAV_DEFAULT_SCHEMA JUVO_NAMES_FIRST = "kelvard.default.schema";
}  // namespace PN
}  // namespace vorn

// ---- Name service, AIX loadable authentication and smart cards
namespace vorn {
namespace PN {
const std::string NSS_NOLOGIN_SHELL JUVO_NAMES_FIRST = "nss.shell.nologin";
const std::string NSS_EMERGENCY_SHELL_ENABLED JUVO_NAMES_FIRST = "nss.shell.emergency.enabled";
const std::string NSS_NO_GROUP_MEMBERS JUVO_NAMES_FIRST = "nss.group.skip.members";
const std::string NSS_USER_IGNORE_ALL JUVO_NAMES_FIRST = "nss.user.ignore.all";
const std::string NSS_USER_IGNORE JUVO_NAMES_FIRST = "nss.user.ignore";
const std::string NSS_GROUP_IGNORE JUVO_NAMES_FIRST = "nss.group.ignore";
const std::string NSS_UID_IGNORE JUVO_NAMES_FIRST = "nss.uid.ignore";
const std::string NSS_GID_IGNORE JUVO_NAMES_FIRST = "nss.gid.ignore";
const std::string NSS_PROGRAM_IGNORE JUVO_NAMES_FIRST = "nss.program.ignore";
const std::string LAM_ATTRIBUTES_USER_IGNORE JUVO_NAMES_FIRST = "lam.attributes.user.ignore";
const std::string LAM_ATTRIBUTES_GROUP_IGNORE JUVO_NAMES_FIRST = "lam.attributes.group.ignore";
const std::string LAM_ATTRIBUTES_SYSTEM_IGNORE JUVO_NAMES_FIRST = "lam.attributes.system.ignore";
const std::string NSS_SQUASH_ROOT JUVO_NAMES_FIRST = "nss.squash.root";
const std::string NSS_MINUID JUVO_NAMES_FIRST = "nss.minuid";
const std::string NSS_MINGID JUVO_NAMES_FIRST = "nss.mingid";
const std::string NSS_NOBODY_USER JUVO_NAMES_FIRST = "nss.nobody.user";
const std::string NSS_NOBODY_GROUP JUVO_NAMES_FIRST = "nss.nobody.group";
const std::string NSS_NOBODY_UID JUVO_NAMES_FIRST = "nss.nobody.uid";
const std::string NSS_NOBODY_GID JUVO_NAMES_FIRST = "nss.nobody.gid";
const std::string NSS_PASSWD_OVERRIDE JUVO_NAMES_FIRST = "nss.passwd.override";
const std::string NSS_GROUP_OVERRIDE JUVO_NAMES_FIRST = "nss.group.override";
const std::string NSS_PASSWD_INFO_HIDE JUVO_NAMES_FIRST = "nss.passwd.info.hide";
const std::string NSS_PASSWD_HASH JUVO_NAMES_FIRST = "nss.passwd.hash";
const std::string NSS_GECOS_ATTR JUVO_NAMES_FIRST = "nss.gecos.attribute";
const std::string NSS_SPLIT_GROUPS JUVO_NAMES_FIRST = "nss.split.group.membership";
const std::string NSS_SPECIALCASE_SMBD JUVO_NAMES_FIRST = "nss.specialcase.smbd";
const std::string NSS_PASSWD_OVERRIDE_PRIMARY_GROUP_ONLY JUVO_NAMES_FIRST =
    "nss.passwd.override.primary_group_only";
const std::string NSS_PASSWD_OVERRIDE_GID_OVRD_IGNORE JUVO_NAMES_FIRST =
    "nss.passwd.override.gid.overridden.ignore";
const std::string NSS_ALIAS_SOURCE JUVO_NAMES_FIRST = "nss.alias.source";
const std::string SMARTCARD_NAME_MAPPING JUVO_NAMES_FIRST = "smartcard.name.mapping";
const std::string SMARTCARD_PKCS11_MODULE JUVO_NAMES_FIRST = "rhel.smartcard.pkcs11.module";
const std::string SMARTCARD_PIN_CACHING_DISABLE JUVO_NAMES_FIRST = "smartcard.pin.caching.disable";
const std::string SMARTCARD_LOGIN_SVC_ACCOUNTS JUVO_NAMES_FIRST =
    "smartcard.login.service.accounts";
const std::string NSS_RUNTIME_VAR JUVO_NAMES_FIRST = "nss.runtime.var.";
const std::string NSS_RUNTIME_DEFAULTVALUE_VAR JUVO_NAMES_FIRST = "nss.runtime.defaultvalue.var.";
const std::string LAM_MAX_USER_COUNT JUVO_NAMES_FIRST = "lam.max.user.count";
const std::string LAM_MAX_GROUP_COUNT JUVO_NAMES_FIRST = "lam.max.group.count";
const std::string LAM_PROGRAM_NOTCOMPLIANT JUVO_NAMES_FIRST = "lam.program.notcompliant";
const std::string AM_METHOD_VERSION JUVO_NAMES_FIRST = "lam.method.version";
const std::string LAM_ATTR_LOGIN_OVERRIDE JUVO_NAMES_FIRST = "lam.attribute.login.override";
const std::string LAM_ATTR_SYSTEM_OVERRIDE JUVO_NAMES_FIRST = "lam.attribute.system.override";
}  // namespace PN
}  // namespace vorn

// ---- Credential-cache renewal
namespace vorn {
namespace PN {
const std::string KRB5_CACHE_RENEW_INTERVAL JUVO_NAMES_FIRST = "krb5.cache.renew.interval";
const std::string KRB5_CACHE_POSTRENEWAL JUVO_NAMES_FIRST = "krb5.cache.postrenewal";
const std::string KRB5_CACHE_RENEW_EXCLUSION JUVO_NAMES_FIRST = "krb5.cache.renew.exclusion";
}  // namespace PN
}  // namespace vorn

// ---- Sites, bindings, refresh intervals, zone, watchdog, local RPC
namespace vorn {
namespace PN {
const std::string PREFERRED_SITE JUVO_NAMES_FIRST = "kelvard.preferred.site";
const std::string LOOKUP_SITES JUVO_NAMES_FIRST = "kelvard.lookup.sites";
const std::string NEXT_CLOSEST_SITE_LOOKUP_ENABLED JUVO_NAMES_FIRST =
    "kelvard.next.closest.site.lookup.enabled";
const std::string BINDING_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.binding.refresh.interval";
const std::string BINDING_REFRESH_FORCE JUVO_NAMES_FIRST = "kelvard.binding.refresh.force";
const std::string BINDING_AGING_INTERVAL JUVO_NAMES_FIRST = "kelvard.binding.aging.interval";
const std::string BINDING_DC_FAILOVER_DELAY JUVO_NAMES_FIRST = "kelvard.binding.dc.failover.delay";
const std::string MAX_BINDING_AGE JUVO_NAMES_FIRST = "kelvard.binding.idle.time";
const std::string UPDATEOS_INTERVAL JUVO_NAMES_FIRST = "kelvard.update.os.interval";
const std::string PREVALIDATE_INTERVAL JUVO_NAMES_FIRST = "kelvard.prevalidate.interval";
const std::string PREVALIDATE_SERVICE JUVO_NAMES_FIRST = "kelvard.prevalidate.service";
const std::string PREVALIDATE_ALLOW_USERS JUVO_NAMES_FIRST = "kelvard.prevalidate.allow.users";
const std::string PREVALIDATE_ALLOW_GROUPS JUVO_NAMES_FIRST = "kelvard.prevalidate.allow.groups";
const std::string PREVALIDATE_DENY_USERS JUVO_NAMES_FIRST = "kelvard.prevalidate.deny.users";
const std::string PREVALIDATE_DENY_GROUPS JUVO_NAMES_FIRST = "kelvard.prevalidate.deny.groups";
const std::string AZMAN_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.azman.refresh.interval";
const std::string QZ_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.refresh.interval.qz";
const std::string DNS_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.dynamic.dns.refresh.interval";
const std::string ALT_UPN_UPDATE_INTERVAL JUVO_NAMES_FIRST = "kelvard.altupn.update.interval";
const std::string ZONE_NAME JUVO_NAMES_FIRST = "zone.name";
const std::string ZAV_WATCH_ENABLED JUVO_NAMES_FIRST = "kelvard.watch.enabled";
const std::string VORND_WATCH_CHECK_TIMEOUT JUVO_NAMES_FIRST = "kelvard.watch.check.timeout";
const std::string VORND_WATCH_CHECK_FREQUENCY JUVO_NAMES_FIRST = "kelvard.watch.check.frequency";
const std::string VORND_WATCH_DEATH_TIMEOUT JUVO_NAMES_FIRST = "kelvard.watch.death.timeout";
const std::string VORND_WATCH_STARTUP_DELAY JUVO_NAMES_FIRST = "kelvard.watch.startup.delay";
const std::string VORND_WATCH_MARKER_FILE_DELAY JUVO_NAMES_FIRST =
    "kelvard.watch.markerfile.check.delay";
const std::string VORND_WATCH_RETRY_MAX JUVO_NAMES_FIRST = "kelvard.watch.retry.max";
const std::string ZAV_WATCH_FLUSH JUVO_NAMES_FIRST = "kelvard.watch.force.flush";
const std::string VORND_WATCH_CACHE_CHECK_TIMEOUT JUVO_NAMES_FIRST =
    "kelvard.watch.cache.check.timeout";
const std::string VORND_WATCH_CPU_USAGE_INFO_THRESHOLD JUVO_NAMES_FIRST =
    "kelvard.watch.cpu.utilization.info.threshold";
const std::string VORND_WATCH_CPU_USAGE_WARNING_THRESHOLD JUVO_NAMES_FIRST =
    "kelvard.watch.cpu.utilization.warning.threshold";
const std::string CLASSICZONE_AUDITLEVEL JUVO_NAMES_FIRST = "kelvard.classiczone.auditlevel";
const std::string FORCE_GET_SALT JUVO_NAMES_FIRST = "kelvard.force.salt.lookup";
const std::string LUMO_CONNECT_TIMEOUT JUVO_NAMES_FIRST = "lumo.connect.timeout";
const std::string LUMO_TIMEOUT JUVO_NAMES_FIRST = "lumo.timeout";
const std::string LUMO_SESSION_TIMEOUT JUVO_NAMES_FIRST = "lumo.session.timeout";
const std::string LUMO_SESSION_LOOP_TIMEOUT JUVO_NAMES_FIRST = "lumo.session.loop.timeout";
const std::string NUM_USER_OBJS JUVO_NAMES_FIRST = "kelvard.fetch.object.count";
const std::string CRED_EXPIRATION_INTERVAL JUVO_NAMES_FIRST = "kelvard.transient.cred.expiration";
const std::string CREATE_KRB5_CREDS_PROG_BLACKLIST JUVO_NAMES_FIRST =
    "kelvard.create.krb5.creds.prog.blacklist";
}  // namespace PN
}  // namespace vorn

// ---- Group policy
namespace vorn {
namespace PN {
const std::string GP_MAPPERS_UMASK JUVO_NAMES_FIRST = "gp.mappers.umask";
const std::string GP_MAPPERS_RUNMAPPERS JUVO_NAMES_FIRST = "gp.mappers.runmappers";
const std::string GP_MAPPERS_TIMEOUT JUVO_NAMES_FIRST = "gp.mappers.timeout.all";
const std::string GP_MACHINE_MAPPERS JUVO_NAMES_FIRST = "gp.mappers.machine";
const std::string GP_USER_MAPPERS JUVO_NAMES_FIRST = "gp.mappers.user";
const std::string GP_MACHINE_MAPPERS_DIR JUVO_NAMES_FIRST = "gp.mappers.directory.machine";
const std::string GP_USER_MAPPERS_DIR JUVO_NAMES_FIRST = "gp.mappers.directory.user";
const std::string GP_MAPPERS_ERROR_FILE JUVO_NAMES_FIRST = "gp.mappers.error_file";
const std::string GP_MAPPERS_DOMAINREALM_FILE JUVO_NAMES_FIRST = "gp.mappers.domain_realm.file";
const std::string GP_MACHINE_REGISTRY JUVO_NAMES_FIRST = "gp.reg.directory.machine";
const std::string GP_USER_REGISTRY JUVO_NAMES_FIRST = "gp.reg.directory.user";
const std::string GP_REFRESH_DISABLED JUVO_NAMES_FIRST = "gp.refresh.disable";
const std::string GP_ALL_DISABLED JUVO_NAMES_FIRST = "gp.disable.all";
const std::string GP_MACHINE_DISABLED JUVO_NAMES_FIRST = "gp.disable.machine";
const std::string GP_USER_DISABLED JUVO_NAMES_FIRST = "gp.disable.user";
const std::string GP_POLICY_MERGE JUVO_NAMES_FIRST = "gp.policies.to.merge";
const std::string GP_USER_LOGIN_RUN JUVO_NAMES_FIRST = "gp.user.login.run";
const std::string GP_USER_IGNORE_ERRORS JUVO_NAMES_FIRST = "gp.user.ignore_errors";
const std::string GP_WAIT_FOR_MACHINE_POLICY JUVO_NAMES_FIRST = "gp.wait_for_machine_policy";
const std::string GP_DISK_SPACE_MIN JUVO_NAMES_FIRST = "gp.disk.space.min";
const std::string GP_DISK_SPACE_CHECK_FOLDERS JUVO_NAMES_FIRST = "gp.disk.space.check.folders";
const std::string USE_USER_CRED_FOR_USER_POLICY JUVO_NAMES_FIRST =
    "gp.use.user.credential.for.user.policy";
}  // namespace PN
}  // namespace vorn

// ---- Time service, DNS block list, NETLOGON, RPC security, SMB
namespace vorn {
namespace PN {
const std::string SNTP_ENABLED JUVO_NAMES_FIRST = "kelvard.sntp.enabled";
const std::string SNTP_POLL JUVO_NAMES_FIRST = "kelvard.sntp.poll";
const std::string DNS_BLOCK JUVO_NAMES_FIRST = "dns.block";
const std::string NETLOGON_PKT_SEC_TYPE JUVO_NAMES_FIRST = "kelvard.netlogon.packet.security.type";
const std::string NETLOGON_PKT_SEC_LEVEL_SCHANNEL JUVO_NAMES_FIRST =
    "kelvard.netlogon.packet.security.level.schannel";
const std::string NETLOGON_CACHE_CONNECTION JUVO_NAMES_FIRST = "kelvard.netlogon.cache.connection";
const std::string NETLOGON_CACHE_CONN_TIMEOUT JUVO_NAMES_FIRST =
    "kelvard.netlogon.cache.conn.timeout";
const std::string NETLOGON_RETRY_CONNECT_TIME JUVO_NAMES_FIRST =
    "kelvard.netlogon.retry.connect.timeout";
const std::string NETLOGON_BENIGN_ERRORS JUVO_NAMES_FIRST = "kelvard.netlogon.benign.errors";
const std::string RPCSEC_SEC_LEVEL JUVO_NAMES_FIRST = "rpcsec.security.level";
const std::string SMB_NEGOTIATE_SMB2 JUVO_NAMES_FIRST = "smb.negotiate.smb2";
}  // namespace PN
}  // namespace vorn

// ---- Name-service ignore list, domain-join tool, credential-cache clean-up
namespace vorn {
namespace PN {
const std::string IGNORE_USERS JUVO_NAMES_FIRST = "nss.user.ignore";
const std::string JOIN_PRELOAD_CACHE_TIMEOUT JUVO_NAMES_FIRST = "nestrel.preload.cache.timeout";
const std::string JOIN_KELVARD_POLL_TIME JUVO_NAMES_FIRST = "nestrel.kelvard.poll.ms";
const std::string JOIN_KELVARD_WAIT_TIME JUVO_NAMES_FIRST = "nestrel.kelvard.wait.seconds";
const std::string JOIN_SAMACCOUNTNAME_LENGTH JUVO_NAMES_FIRST = "nestrel.samaccountname.length";
const std::string KRB5CC_CLEAN JUVO_NAMES_FIRST = "krb5.cache.clean";
const std::string KRB5CC_CLEAN_INTERVAL JUVO_NAMES_FIRST = "krb5.cache.clean.interval";
const std::string KRB5CC_CLEAN_PAM JUVO_NAMES_FIRST = "krb5.cache.clean.pam";
const std::string KRB5CC_CLEAN_EXCLUSION JUVO_NAMES_FIRST = "krb5.cache.clean.exclusion";
const std::string KRB5CC_CLEAN_FORCE_MAX JUVO_NAMES_FIRST = "krb5.cache.clean.force.max";
const std::string KRB5CC_TYPE JUVO_NAMES_FIRST = "krb5.cache.type";
}  // namespace PN
}  // namespace vorn

// ---- Library logging and Samba
namespace vorn {
namespace PN {
const std::string OPENLDAP_LOGGING_ENABLED JUVO_NAMES_FIRST = "openldap.logging.enabled";
const std::string OPENLDAP_LOGGING_LEVEL JUVO_NAMES_FIRST = "openldap.logging.level";
const std::string KRB5_LOGGING_ENABLED JUVO_NAMES_FIRST = "krb5.logging.enabled";
const std::string SAMBA_SYNC JUVO_NAMES_FIRST = "kelvard.samba.sync";
const std::string SAMBA_BASE_PATH JUVO_NAMES_FIRST = "samba.base.path";
const std::string SAMBA_VERSION JUVO_NAMES_FIRST = "samba.version";
const std::string SAMBA_LIBTDB_PATH JUVO_NAMES_FIRST = "samba.libtdb.path";
const std::string SAMBA_INTEROP_USELIBTDB JUVO_NAMES_FIRST = "samba.interop.uselibtdb";
}  // namespace PN
}  // namespace vorn

// ---- macOS
namespace vorn {
namespace PN {
const std::string MAC_DSPLUGIN_LUMO_SESSIONS JUVO_NAMES_FIRST = "mac.dsplugin.lumo.sessions";
const std::string MAC_DSPLUGIN_LUMO_SESSIONS_TIMEOUT JUVO_NAMES_FIRST =
    "mac.dsplugin.lumo.sessions.timeout";
const std::string MAC_DSPLUGIN_USERRECORD_DISTINGUISHEDNAME JUVO_NAMES_FIRST =
    "mac.dsplugin.userrecord.distinguishedname";
const std::string MAC_KERBEROS_USE_OSX_CCACHE JUVO_NAMES_FIRST = "mac.kerberos.use_osx_ccache";
const std::string MAC_AUTOEDIT_DSPLUGIN JUVO_NAMES_FIRST = "kelvard.autoedit.dsplugin";
const std::string MAC_AUTOEDIT_ODMODULE JUVO_NAMES_FIRST = "kelvard.autoedit.odmodule";
const std::string MAC_AUTOEDIT_DISABLE_APPLE_PLUGIN JUVO_NAMES_FIRST =
    "kelvard.autoedit.apple_adplugin";
const std::string MAC_NETWORK_HOME_PROTOCOL JUVO_NAMES_FIRST = "mac.network_home_protocol";
const std::string MAC_DSPLUGIN_PWCACHE_LIFETIME JUVO_NAMES_FIRST = "mac.dsplugin.pwcache.lifetime";
const std::string MAC_DSPLUGIN_SEARCH_NO_PAGED JUVO_NAMES_FIRST = "mac.dsplugin.search.no_paged";
const std::string MAC_DSPLUGIN_SEARCH_LOOKUP_DISPLAYNAME JUVO_NAMES_FIRST =
    "mac.dsplugin.search.lookup.displayname";
const std::string MAC_DSPLUGIN_SEARCH_REMOVE_LEADINGASTERISK JUVO_NAMES_FIRST =
    "mac.dsplugin.search.remove.leadingasterisk";
const std::string MAC_SMARTCARD_LOGIN_FORCE JUVO_NAMES_FIRST = "mac.smartcard.login.force";
const std::string MAC_GROUP_MEMBERSHIP_EXPANSION JUVO_NAMES_FIRST =
    "mac.group.membership.expansion";
const std::string MAC_GROUP_NAME_PREPEND_NTLM_DOMAIN JUVO_NAMES_FIRST =
    "mac.group.name.prepend.ntlm.domain";
const std::string MAC_MAP_HOME_TO_USERS JUVO_NAMES_FIRST = "kelvard.mac.map.home.to.users";
}  // namespace PN
}  // namespace vorn

// ---- Security policy and LDAP proxy
namespace vorn {
namespace PN {
const std::string LOCKOUT_ALLOW_OFFLINE_LOGIN JUVO_NAMES_FIRST =
    "secedit.system.access.lockout.allowofflinelogin";
const std::string MAX_PW_AGE JUVO_NAMES_FIRST = "secedit.system.access.maximumpasswordage";
const std::string MIN_PW_AGE JUVO_NAMES_FIRST = "secedit.system.access.minimumpasswordage";
const std::string LOCKOUT_BADCOUNT JUVO_NAMES_FIRST = "secedit.system.access.lockoutbadcount";
const std::string LOCKOUT_DURATION JUVO_NAMES_FIRST = "secedit.system.access.lockoutduration";
const std::string LDAPPROXY_RFC2307 JUVO_NAMES_FIRST = "ldapproxy.rfc2307";
}  // namespace PN
}  // namespace vorn

// ---- Automatic schema
namespace vorn {
namespace PN {
const std::string AUTO_SCHEMA_RIDS JUVO_NAMES_FIRST = "auto.schema.rids";
const std::string AUTO_SCHEMA_APPLE_SCHEME JUVO_NAMES_FIRST = "auto.schema.apple_scheme";
const std::string AUTO_SCHEMA_FIRST_UID JUVO_NAMES_FIRST = "auto.schema.first.uid";
const std::string AUTO_SCHEMA_FIRST_GID JUVO_NAMES_FIRST = "auto.schema.first.gid";
const std::string AUTO_SCHEMA_PRIMARY_GID JUVO_NAMES_FIRST = "auto.schema.primary.gid";
const std::string AUTO_SCHEMA_SHELL JUVO_NAMES_FIRST = "auto.schema.shell";
const std::string AUTO_SCHEMA_HOMEDIR JUVO_NAMES_FIRST = "auto.schema.homedir";
const std::string AUTO_SCHEMA_HOMEDIR_ILLEGAL_CHARS JUVO_NAMES_FIRST =
    "auto.schema.homedir.illegal_chars";
const std::string AUTO_SCHEMA_USE_ADHOMEDIR JUVO_NAMES_FIRST = "auto.schema.use.adhomedir";
const std::string AUTO_SCHEMA_REMOTE_FILE_SERVICE JUVO_NAMES_FIRST =
    "auto.schema.remote.file.service";
const std::string AUTO_SCHEMA_NAME_FORMAT JUVO_NAMES_FIRST = "auto.schema.name.format";
const std::string AUTO_SCHEMA_DOMAIN_PREFIX JUVO_NAMES_FIRST = "auto.schema.domain.prefix";
const std::string AUTO_SCHEMA_PRIVATE_GROUP JUVO_NAMES_FIRST = "auto.schema.private.group";
const std::string AUTO_SCHEMA_ITERATE_CACHE JUVO_NAMES_FIRST = "auto.schema.iterate.cache";
const std::string AUTO_SCHEMA_SEARCH_RETURN_MAX JUVO_NAMES_FIRST = "auto.schema.search.return.max";
const std::string AUTO_SCHEMA_NAME_LOWER JUVO_NAMES_FIRST = "auto.schema.name.lower";
const std::string UNIX_NAME_DISALLOW_CHARS JUVO_NAMES_FIRST =
    "auto.schema.unix.name.disallow.chars";
const std::string AUTO_SCHEMA_SUBSTITUTE_CHARS JUVO_NAMES_FIRST = "auto.schema.substitute.chars";
const std::string AUTO_SCHEMA_MAX_UNIX_NAME_LENGTH JUVO_NAMES_FIRST =
    "auto.schema.max.unix.name.length";
const std::string AUTO_SCHEMA_ALLOW_USERS JUVO_NAMES_FIRST = "auto.schema.allow.users";
const std::string AUTO_SCHEMA_ALLOW_GROUPS JUVO_NAMES_FIRST = "auto.schema.allow.groups";
const std::string AUTO_SCHEMA_GROUPS JUVO_NAMES_FIRST = "auto.schema.groups";
const std::string AUTO_SCHEMA_SEARCH_MAP_UNIXNAME_TO_CN JUVO_NAMES_FIRST =
    "auto.schema.search.map.unixname.to.cn";
}  // namespace PN
}  // namespace vorn

// ---- Disk check, SFU domains, alternate UPN suffixes, dynamic DNS, local groups, AIX, AppArmor,
//      operating-system identity, user lookup, certificates, NIS maps, netgroups
namespace vorn {
namespace PN {
const std::string VORND_DATADIR_CHECK_INTERVAL JUVO_NAMES_FIRST = "kelvard.disk.check.interval";
const std::string VORND_DATADIR_FULL_WARN_LEVEL JUVO_NAMES_FIRST = "kelvard.disk.check.free";
const std::string SFU_DOMAIN_LIST JUVO_NAMES_FIRST = "kelvard.sfu.domains";
const std::string KELVARD_ALT_UPN JUVO_NAMES_FIRST = "kelvard.altupns";
const std::string FEDDICK_ENABLED JUVO_NAMES_FIRST = "kelvard.dynamic.dns.enabled";
const std::string FEDDICK_CMD JUVO_NAMES_FIRST = "kelvard.dynamic.dns.command";
const std::string FEDDICK_ERROR_FILE JUVO_NAMES_FIRST = "kelvard.dynamic.dns.error_file";
const std::string FEDDICK_TCP_TIMEOUT JUVO_NAMES_FIRST = "feddick.tcp.timeout";
const std::string LOCAL_GROUP_FILE JUVO_NAMES_FIRST = "kelvard.local.group.file";
const std::string MERGE_LOCAL_GROUP JUVO_NAMES_FIRST = "kelvard.local.group.merge";
const std::string ZONED_GROUP_COUNT JUVO_NAMES_FIRST = "kelvard.zone.group.count";
const std::string USING_PRIVATE_GROUPS JUVO_NAMES_FIRST = "kelvard.iterate.private.groups";
const std::string VORND_FEDDICK_WAIT_TIME JUVO_NAMES_FIRST = "feddick.wait.time";
const std::string AIX_USER_INHERIT_ATTRS JUVO_NAMES_FIRST = "aix.user.inherit.attrs";
const std::string AIX_GROUP_INHERIT_ATTRS JUVO_NAMES_FIRST = "aix.group.inherit.attrs";
const std::string APPARMOR_CONFIG_PROFILES JUVO_NAMES_FIRST = "apparmor.config.profiles";
const std::string ADJUST_OFFSET_TIME JUVO_NAMES_FIRST = "adjust.offset.time";
const std::string KELVARD_OS_NAME JUVO_NAMES_FIRST = "kelvard.os.name";
const std::string KELVARD_OS_VERSION JUVO_NAMES_FIRST = "kelvard.os.version";
const std::string KELVARD_OEM_ID JUVO_NAMES_FIRST = "kelvard.oem.id";
const std::string KELVARD_OS_VERSION_USE_WIN7PREFIX JUVO_NAMES_FIRST =
    "kelvard.os.version.use.win7prefix";
const std::string KELVARD_LOOKUP_BY_DISPLAY JUVO_NAMES_FIRST = "kelvard.user.lookup.display";
const std::string KELVARD_LOOKUP_BY_CN JUVO_NAMES_FIRST = "kelvard.user.lookup.cn";
const std::string KELVARD_ALLOW_COMPUTER_USERS JUVO_NAMES_FIRST = "kelvard.user.computers";
const std::string KELVARD_CUSTOM_ATTRIBUTES JUVO_NAMES_FIRST = "kelvard.custom.attributes";
const std::string KELVARD_IGNORE_SETGRPSRC JUVO_NAMES_FIRST = "kelvard.ignore.setgrpsrc";
const std::string QUESSID_CERT_DIR JUVO_NAMES_FIRST = "quessid.cert.dir";
const std::string DEFAULT_CERT_DIR JUVO_NAMES_FIRST = "/var/olvanti/net/certs";
const std::string NIS_MAP_DN JUVO_NAMES_FIRST = "nismap.dn";
const std::string KELVARD_PARSE_NETGROUP JUVO_NAMES_FIRST = "kelvard.parse.netgroup";
const std::string KELVARD_NETGROUP_AT JUVO_NAMES_FIRST = "kelvard.netgroup.at.replacement";
}  // namespace PN
}  // namespace vorn

// ---- DNS resolver, DC and domain caches, server tries, settings files
namespace vorn {
namespace PN {
const std::string DNS_SWEEP_PATTERN JUVO_NAMES_FIRST = "dns.sweep.pattern";
const std::string DNS_RESWEEP_INTERVAL JUVO_NAMES_FIRST = "dns.resweep.interval";
const std::string DNS_DEAD_RESWEEP JUVO_NAMES_FIRST = "dns.dead.resweep.interval";
const std::string DNS_ALIVE_RESWEEP JUVO_NAMES_FIRST = "dns.alive.resweep.interval";
const std::string DNS_UDP_RETRIES JUVO_NAMES_FIRST = "dns.udp.retries";
const std::string DNS_TIMEOUT JUVO_NAMES_FIRST = "dns.timeout";
const std::string DNS_TCP_TIMEOUT JUVO_NAMES_FIRST = "dns.tcp.timeout";
const std::string DNS_UDP_TIMEOUTS JUVO_NAMES_FIRST = "dns.udp.timeouts";
const std::string DNS_SERVERS JUVO_NAMES_FIRST = "dns.servers";
const std::string DNS_SEARCH JUVO_NAMES_FIRST = "dns.search";
const std::string DNS_CACHE_NEGATIVE JUVO_NAMES_FIRST = "dns.cache.negative";
const std::string DNS_STARTUP_SWEEP_COUNT JUVO_NAMES_FIRST = "dns.startup.sweep.count";
const std::string DNS_STARTUP_SERVER_SWEEP_COUNT JUVO_NAMES_FIRST =
    "dns.startup.server.sweep.count";
const std::string DNS_SORT JUVO_NAMES_FIRST = "dns.sort";
const std::string DNS_QUERY_ALL_SERVERS JUVO_NAMES_FIRST = "dns.query.all.servers";
const std::string DNS_CHANGE_CHECK JUVO_NAMES_FIRST = "dns.change.check.interval";
const std::string DNS_ROUTE_CHECK_PORT JUVO_NAMES_FIRST = "dns.route.check.port";
const std::string DNS_ROUTE_CHECK_PORT_MAX JUVO_NAMES_FIRST = "dns.route.check.port.max";
const std::string FAST_DC_SWEEP_PATTERN JUVO_NAMES_FIRST = "dc.fast.sweep.pattern";
const std::string DEEP_DC_SWEEP_PATTERN JUVO_NAMES_FIRST = "dc.deep.sweep.pattern";
const std::string DEAD_DC_CACHE JUVO_NAMES_FIRST = "dc.dead.cache.refresh";
const std::string LIVE_DC_CACHE JUVO_NAMES_FIRST = "dc.live.cache.refresh";
const std::string DEAD_DOMAIN_CACHE JUVO_NAMES_FIRST = "domain.dead.cache.refresh";
const std::string LIVE_DOMAIN_CACHE JUVO_NAMES_FIRST = "domain.live.cache.refresh";
const std::string DC_SPEED_SORT JUVO_NAMES_FIRST = "dc.speed.sort";
const std::string DC_PENALTY_TIME JUVO_NAMES_FIRST = "dc.penalty.time";
const std::string GC_LOCATOR_SHORTCUT JUVO_NAMES_FIRST = "kelvard.gc.locator.shortcut";
const std::string MAX_SERVERS_TRY JUVO_NAMES_FIRST = "kelvard.server.try.max";
const std::string DISABLE_VORU_FILES JUVO_NAMES_FIRST = "voru.files.disabled";
}  // namespace PN
}  // namespace vorn

// ---- Authorization, SELinux, token cache, FIPS, sudo, audit trail, command hooks, smart-card EKU
namespace vorn {
namespace PN {
const std::string QZ_ENABLED JUVO_NAMES_FIRST = "qz.enabled";
const std::string QZ_QZDO_LOCATION JUVO_NAMES_FIRST = "qz.qzdo.location";
const std::string QZ_QZSH_LOCATION JUVO_NAMES_FIRST = "qz.qzsh.location";
const std::string UNKNOWN_PASSWORD_EXPIRE JUVO_NAMES_FIRST = "kelvard.unknown.password.expire";
const std::string LIBSELINUX_NAME JUVO_NAMES_FIRST = "selinux.lib.name";
const std::string LIBSELINUX_VALID_PATH JUVO_NAMES_FIRST = "selinux.lib.path";
const std::string TOKEND_PIV_PIN_CACHE_TIME JUVO_NAMES_FIRST = "tokend.piv.pin_cache_timeout";
const std::string FIPS_MODE_ENABLE JUVO_NAMES_FIRST = "fips.mode.enable";
const std::string CERT_DOMAINTRUST_CHECK JUVO_NAMES_FIRST = "cert.domaintrust.check";
const std::string GETPQSTATUS_BYPASS JUVO_NAMES_FIRST = "kelvard.getpqstatus.bypass";
const std::string CLEAN_SUDO_CACHE JUVO_NAMES_FIRST = "kelvard.sudo.clear.passwd.timestamp";
const std::string CLEAN_QZDO_CACHE JUVO_NAMES_FIRST = "kelvard.qzdo.clear.passwd.timestamp";
const std::string SUDO_TIMESTAMPDIR JUVO_NAMES_FIRST = "kelvard.sudo.timestampdir";
const std::string QZDO_TIMESTAMPDIR JUVO_NAMES_FIRST = "qzdo.timestampdir";
const std::string AUDITTRAIL_TARGETS JUVO_NAMES_FIRST = "audittrail.targets";
const std::string AUDITTRAIL_QZ_COMMAND_WITH_ARGS JUVO_NAMES_FIRST =
    "audittrail.qz.command.with.args";
const std::string CLI_HOOK_PREFIX JUVO_NAMES_FIRST = "cli.hook.";
const std::string CLI_HOOK_TIMEOUT JUVO_NAMES_FIRST = "cli.hook.timeout";
const std::string CLI_HOOK_TROSK_CACHE JUVO_NAMES_FIRST = "cli.hook.trosk.cache";
const std::string GREMICK_PRESERVE_EXECUTION_BITS JUVO_NAMES_FIRST =
    "gremick.preserve.execution.bits";
const std::string AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ JUVO_NAMES_FIRST =
    "audittrail.Olvanti_Suite.Trusted_Path.machinecred.skippq";
const std::string ALLOW_CERTIFICATES_WITH_NO_EKU JUVO_NAMES_FIRST = "smartcard.allow.noeku";
const std::string SMARTCARD_CHECK_KDC_EKU JUVO_NAMES_FIRST = "smartcard.check.kdc.eku";
}  // namespace PN
}  // namespace vorn

// ---- Cloud connector, MFA, heartbeat, local accounts and other agent settings
namespace vorn {
namespace PN {
const std::string DNS_CHECK_ETC_HOSTS JUVO_NAMES_FIRST = "dns.check.etc.hosts";
const std::string KELVARD_KRB5_CACHE_RENEWAL_SERVICE_ACCOUNTS JUVO_NAMES_FIRST =
    "kelvard.krb5.cache.renewal.service.accounts";
const std::string ACCOUNT_CCACHE_UNIXNAMES JUVO_NAMES_FIRST = "krb5.ccache.unixnames";
const std::string CLOUD_CONNECTOR_OVERRIDE JUVO_NAMES_FIRST = "kelvard.cloud.connector";
const std::string CLOUD_IWA_URL_OVERRIDE JUVO_NAMES_FIRST = "kelvard.cloud.iwa.url";
const std::string DEFAULT_CLOUD_CONNECTOR_SUBNET_PREFERENCE JUVO_NAMES_FIRST =
    "kelvard.cloud.connector.subnet.preference.enabled";
const std::string CLOUD_DIRECT_CONNECTION JUVO_NAMES_FIRST = "kelvard.cloud.direct.connection";
const std::string CLOUD_PROXY_SERVER JUVO_NAMES_FIRST = "kelvard.http.proxy.server";
const std::string CLOUD_PROXY_AUTH_REQUIRED JUVO_NAMES_FIRST =
    "kelvard.http.proxy.server.auth.required";
const std::string CLOUD_PROXY_AUTH_TYPE JUVO_NAMES_FIRST = "kelvard.http.proxy.server.auth.type";
const std::string CLOUD_PROXY_CRED_EXP_CHK_TIME JUVO_NAMES_FIRST =
    "kelvard.http.proxy.cred.exp.chk.time";
const std::string CLOUD_REST_VERSION JUVO_NAMES_FIRST = "kelvard.cloud.rest.version";
const std::string KELVARD_MFA_ENABLED_OVERRIDE JUVO_NAMES_FIRST = "kelvard.mfa.enabled.override";
const std::string KELVARD_IWA_SKIP_CERT_VERIFICATION JUVO_NAMES_FIRST =
    "kelvard.iwa.skip.cert.verification";
const std::string KELVARD_CLOUD_SKIP_CERT_VERIFICATION JUVO_NAMES_FIRST =
    "kelvard.cloud.skip.cert.verification";
const std::string KELVARD_CLOUD_CERT_STORE JUVO_NAMES_FIRST = "kelvard.cloud.cert.store";
const std::string KELVARD_CLOUD_LOG_PRIVEVENT JUVO_NAMES_FIRST = "kelvard.cloud.log.privevent";
const std::string KELVARD_CLOUD_MFA_PAYLOADS JUVO_NAMES_FIRST = "kelvard.mfa.analytics.payloads";
const std::string KELVARD_CLOUD_MFA_IGNORE_UUID JUVO_NAMES_FIRST = "kelvard.mfa.ignore.uuid";
const std::string PAM_MFA_MODULE_NAME JUVO_NAMES_FIRST = "pam.mfa.module.name";
const std::string PAM_MFA_MODULE_OPTIONS JUVO_NAMES_FIRST = "pam.mfa.module.options";
const std::string PAM_MFA_PROGRAM_IGNORE JUVO_NAMES_FIRST = "pam.mfa.program.ignore";
const std::string LEGACYZONE_MFA_ENABLED JUVO_NAMES_FIRST = "kelvard.legacyzone.mfa.enabled";
const std::string LEGACYZONE_MFA_CLOUDURL JUVO_NAMES_FIRST = "kelvard.legacyzone.mfa.cloudurl";
const std::string LEGACYZONE_MFA_TENANTID JUVO_NAMES_FIRST = "kelvard.legacyzone.mfa.tenantid";
const std::string LEGACYZONE_MFA_REQUIRED_USERS JUVO_NAMES_FIRST =
    "kelvard.legacyzone.mfa.required.users";
const std::string LEGACYZONE_MFA_REQUIRED_GROUPS JUVO_NAMES_FIRST =
    "kelvard.legacyzone.mfa.required.groups";
const std::string LEGACYZONE_MFA_RESCUE_USERS JUVO_NAMES_FIRST =
    "kelvard.legacyzone.mfa.rescue.users";
const std::string LEGACYZONE_MFA_BACKGROUND_FETCH_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.legacyzone.mfa.background.fetch.interval";
const std::string KELVARD_CLOUD_AUTH_TOKEN_MAX JUVO_NAMES_FIRST = "kelvard.cloud.auth.token.max";
const std::string KELVARD_CLOUD_AUTH_CONN_MAX JUVO_NAMES_FIRST = "kelvard.cloud.auth.conn.max";
const std::string CLOUD_CURL_DEBUG JUVO_NAMES_FIRST = "kelvard.cloud.curl.debug";
const std::string CLOUD_CURL_TIMEOUT JUVO_NAMES_FIRST = "kelvard.cloud.curl.timeout";
const std::string CLOUD_CONNECTOR_REFRESH_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.cloud.connector.refresh.interval";
const std::string CLOUD_CONNECTOR_RECOVER_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.cloud.connector.recover.interval";
const std::string CLOUD_CONNECTOR_LOCAL JUVO_NAMES_FIRST = "kelvard.cloud.connector.local";
const std::string DEPLOY_REPORT_UPDATE_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.deploy.report.update.interval";
const std::string HEARTBEAT_INTERVAL JUVO_NAMES_FIRST = "kelvard.heartbeat.interval";
const std::string BGMAIN_INTERVAL JUVO_NAMES_FIRST = "kelvard.bg-main.interval";
const std::string KELVARD_LOGONHOURS_LOCAL_ENFORCEMENT JUVO_NAMES_FIRST =
    "kelvard.logonhours.local.enforcement";
const std::string KRB5_CACHE_INFINITE_RENEWAL_BATCH_USERS JUVO_NAMES_FIRST =
    "krb5.cache.infinite.renewal.batch.users";
const std::string KRTB_CACHE_INFINITE_RENEWAL_BATCH_GROUPS JUVO_NAMES_FIRST =
    "krb5.cache.infinite.renewal.batch.groups";
const std::string KELVARD_ITERATION_REFRESH_QZ_FORCE JUVO_NAMES_FIRST =
    "kelvard.iteration.refresh.qz.force";
const std::string KELVARD_QZ_LOAD_COMPUTERROLE_ALGORITHM JUVO_NAMES_FIRST =
    "kelvard.qz.load.computerrole.algorithm";
const std::string KELVARD_LOCAL_ACCOUNT_MANAGE JUVO_NAMES_FIRST = "kelvard.local.account.manage";
const std::string KELVARD_LOCAL_ACCOUNT_MANAGE_STRICT JUVO_NAMES_FIRST =
    "kelvard.local.account.manage.strict";
const std::string KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI JUVO_NAMES_FIRST =
    "kelvard.local.account.notification.cli";
const std::string KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI_ARG_LENGTH_MAX JUVO_NAMES_FIRST =
    "kelvard.local.account.notification.cli.arg.length.max";
const std::string KELVARD_LOCAL_ACCOUNT_USER_PASSWORD_FIELD JUVO_NAMES_FIRST =
    "kelvard.local.account.user.password.field";
const std::string KELVARD_LOCAL_ACCOUNT_GROUP_PASSWORD_FIELD JUVO_NAMES_FIRST =
    "kelvard.local.account.group.password.field";
const std::string KELVARD_UPDATE_EXTENDED_ATTRIBUTES_WAIT_MAX JUVO_NAMES_FIRST =
    "kelvard.update.extended.attributes.wait.max";
const std::string KELVARD_LOCAL_ACCOUNT_UPDATE_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.local.account.update.interval";
const std::string KELVARD_LOCAL_ACCOUNT_USER_SHADOW_PREFIX JUVO_NAMES_FIRST =
    "kelvard.local.account.disabled.user.shadow.prefix";
const std::string KELVARD_KRB5_SPN_MAPPINGS JUVO_NAMES_FIRST = "kelvard.krb5.spn.mappings";
const std::string KELVARD_LOGIN_SYSRIGHTS_ALLOW_PASSWORDONLY JUVO_NAMES_FIRST =
    "kelvard.login.sysrights.allow.passwordonly";
const std::string KELVARD_SITEINFO_FOREST JUVO_NAMES_FIRST = "kelvard.siteinfo.forest";
const std::string VORN_LUMO2_MSG_SIGNING JUVO_NAMES_FIRST = "lumo2.message.signing";
const std::string USER_NAME_MAX_EXCEEDED_DISALLOW JUVO_NAMES_FIRST =
    "kelvard.user.name.max.exceed.disallow";
const std::string USER_NAME_MAX_OVERRIDE JUVO_NAMES_FIRST = "kelvard.user.name.max.override";
const std::string HTTP_PROXY_CRED_FILE_LOCK_RETRY_DELAY JUVO_NAMES_FIRST =
    "http.proxy.cred.file.lock.retry.delay";
const std::string HTTP_PROXY_CRED_FILE_LOCK_RETRY_TOTAL_DELAY JUVO_NAMES_FIRST =
    "http.proxy.cred.file.lock.retry.total.delay";
const std::string KELVARD_TCP_CONNECT_TIMEOUT JUVO_NAMES_FIRST = "kelvard.tcp.connect.timeout";
const std::string QUEUEABLE_RANDOM_DELAY_INTERVAL JUVO_NAMES_FIRST =
    "queueable.random.delay.interval";
const std::string KELVARD_1WAY_XFOREST_TRUST_FORCE JUVO_NAMES_FIRST =
    "kelvard.one-way.x-forest.trust.force";
const std::string KELVARD_KRB5_CCACHE_DIR JUVO_NAMES_FIRST = "kelvard.krb5.ccache.dir";
const std::string KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK JUVO_NAMES_FIRST =
    "kelvard.krb5.ccache.dir.secure.usable.check";
const std::string DNS_USE_CACHINGSERVER JUVO_NAMES_FIRST = "kelvard.dns.cachingserver";
const std::string KELVARD_LOCAL_FOREST_ALTUPN_LOOKUP JUVO_NAMES_FIRST =
    "kelvard.local.forest.altupn.lookup";
const std::string KELVARD_UNIXNAME_CASE_INSENSITIVE JUVO_NAMES_FIRST =
    "kelvard.unixname.case.insensitive";
}  // namespace PN
}  // namespace vorn

// ---- Feature name
namespace vorn {
namespace FN {
const std::string MICROSOFT_PAM_PRIV_ESCALATION JUVO_NAMES_FIRST =
    "microsoft.pam.privilege.escalation";
}  // namespace FN
}  // namespace vorn

// ---- Directory object kinds
const std::string DS_GROUP_OBJ JUVO_NAMES_FIRST = "group";
const std::string DS_USER_OBJ JUVO_NAMES_FIRST = "user";

// ---- Agent attributes of users and groups
const std::string VORN_ALT_KEY JUVO_NAMES_FIRST = "_AltKey";
const std::string VORN_UNIXNAME JUVO_NAMES_FIRST = "_UnixName";
const std::string VORN_USERNAME JUVO_NAMES_FIRST = VORN_UNIXNAME;  // always the same text as its source
const std::string VORN_GROUPNAME JUVO_NAMES_FIRST = VORN_USERNAME;  // always the same text as its source
const std::string VORN_UID JUVO_NAMES_FIRST = "_Uid";
const std::string VORN_GID JUVO_NAMES_FIRST = "_Gid";
const std::string VORN_UIDNEXT JUVO_NAMES_FIRST = "_UidNext";
const std::string VORN_GIDNEXT JUVO_NAMES_FIRST = "_GidNext";
const std::string VORN_DEFAULT_SHELL JUVO_NAMES_FIRST = "_DefaultShell";
const std::string VORN_DEFAULT_HOME JUVO_NAMES_FIRST = "_DefaultHome";
const std::string VORN_SHELL JUVO_NAMES_FIRST = "_LoginShell";
const std::string VORN_GECOS JUVO_NAMES_FIRST = "_GECOS";
const std::string VORN_HOMEDIR JUVO_NAMES_FIRST = "_HomeDirectory";
const std::string VORN_ZONE_VISIBLE JUVO_NAMES_FIRST = "_ZoneVisible";
const std::string VORN_SYSRIGHTS JUVO_NAMES_FIRST = "_SysRights";
const std::string VORN_SYSRIGHTS_ACQUIRED JUVO_NAMES_FIRST = "_SysRightsAcquired";
const std::string VORN_MSPAM_TGT_EXPIRE_TIME JUVO_NAMES_FIRST = "_MSPAMTGTExpireTime";
const std::string VORN_PARTIAL_USER_INFO JUVO_NAMES_FIRST = "_PartialUserInfo";
const std::string VORN_SYSRIGHTS_FROM_USERGROUPS JUVO_NAMES_FIRST = "_SysRightsFromUserGroups";
const std::string VORN_LOCAL_ACCOUNT_STATE JUVO_NAMES_FIRST = "_State";
const std::string VORN_NTLM_USERNAME JUVO_NAMES_FIRST = "_NtlmName";

// ---- AIX extended user attributes
const std::string VORN_AIX_ACCT_LOCKED JUVO_NAMES_FIRST = "_Account_locked";
const std::string VORN_AUTH1 JUVO_NAMES_FIRST = "_Auth1";
const std::string VORN_AUTH2 JUVO_NAMES_FIRST = "_Auth2";
const std::string VORN_REGISTRY JUVO_NAMES_FIRST = "_Registry";
const std::string VORN_SYSTEM JUVO_NAMES_FIRST = "_System";
const std::string VORN_EXPIRES JUVO_NAMES_FIRST = "_Expires";
const std::string VORN_MAXAGE JUVO_NAMES_FIRST = "_Maxage";
const std::string VORN_MINAGE JUVO_NAMES_FIRST = "_Minage";
const std::string VORN_ADMIN JUVO_NAMES_FIRST = "_Admin";
const std::string VORN_ADMGROUPS JUVO_NAMES_FIRST = "_Admgroups";
const std::string VORN_AUDITCLASSES JUVO_NAMES_FIRST = "_Auditclasses";
const std::string VORN_CORE_COMPRESS JUVO_NAMES_FIRST = "_Core_compress";
const std::string VORN_CORE_PATHNAME JUVO_NAMES_FIRST = "_Core_pathname";
const std::string VORN_CORE_PATH JUVO_NAMES_FIRST = "_Core_path";
const std::string VORN_CORE_NAMING JUVO_NAMES_FIRST = "_Core_namng";
const std::string VORN_CORE_NAME JUVO_NAMES_FIRST = "_Core_name";
const std::string VORN_DAEMON JUVO_NAMES_FIRST = "_Daemon";
const std::string VORN_DCE_EXPORT JUVO_NAMES_FIRST = "_Dce_export";
const std::string VORN_DICTIONLIST JUVO_NAMES_FIRST = "_Dictionlist";
const std::string VORN_MINALPHA JUVO_NAMES_FIRST = "_MinAlpha";
const std::string VORN_MINLOWERALPHA JUVO_NAMES_FIRST = "_MinLowerAlpha";
const std::string VORN_MINUPPERALPHA JUVO_NAMES_FIRST = "_MinUpperrAlpha";
const std::string VORN_MINOTHER JUVO_NAMES_FIRST = "_MinOther";
const std::string VORN_MINDIGIT JUVO_NAMES_FIRST = "_MinDigit";
const std::string VORN_MINSPECIALCHAR JUVO_NAMES_FIRST = "_MinSpecialChar";
const std::string VORN_MINDIFF JUVO_NAMES_FIRST = "_MinDiff";
const std::string VORN_MAXREPEATS JUVO_NAMES_FIRST = "_MaxRepeats";
const std::string VORN_MINLEN JUVO_NAMES_FIRST = "_MinLen";
const std::string VORN_MAXEXPIRED JUVO_NAMES_FIRST = "_MaxEXpired";
const std::string VORN_HISTEXPIRE JUVO_NAMES_FIRST = "_HistExpire";
const std::string VORN_HISTSIZE JUVO_NAMES_FIRST = "_HistSize";
const std::string VORN_LOGINCHK JUVO_NAMES_FIRST = "_Loginchk";
const std::string VORN_LOGINTIMES JUVO_NAMES_FIRST = "_LoginTimes";
const std::string VORN_LOGINRETRIES JUVO_NAMES_FIRST = "_LoginRetries";
const std::string VORN_PROJECTS JUVO_NAMES_FIRST = "_Projects";
const std::string VORN_PWDCHECKS JUVO_NAMES_FIRST = "_PwdChecks";
const std::string VORN_PWDWARNTIME JUVO_NAMES_FIRST = "_PwdWarnTime";
const std::string VORN_RLOGINCHK JUVO_NAMES_FIRST = "_Rloginchk";
const std::string VORN_TELNETCHK JUVO_NAMES_FIRST = "_Telnetchk";
const std::string VORN_SUCHK JUVO_NAMES_FIRST = "_Suchk";
const std::string VORN_SUGROUPS JUVO_NAMES_FIRST = "_Sugroups";
const std::string VORN_TPATH JUVO_NAMES_FIRST = "_Tpath";
const std::string VORN_TTY JUVO_NAMES_FIRST = "_Tty";
const std::string VORN_UMASK JUVO_NAMES_FIRST = "_Umask";
const std::string VORN_ULIMIT JUVO_NAMES_FIRST = "_Limits";
const std::string VORN_ADMS JUVO_NAMES_FIRST = "_Adms";
const std::string VORN_EFS_ADMINKS_ACCESS JUVO_NAMES_FIRST = "_Efs_admin_access";
const std::string VORN_EFS_CHANGE_BY_USER JUVO_NAMES_FIRST = "_Efs_admin_change_by_user";
const std::string VORN_FILE_ALGO JUVO_NAMES_FIRST = "_Efs_file_algo";
const std::string VORN_KSMODE JUVO_NAMES_FIRST = "_Efs_ks_mode";
const std::string VORN_KSACCESS JUVO_NAMES_FIRST = "_Efs_ks_access";
const std::string VORN_KSALGO JUVO_NAMES_FIRST = "_Efs_ks_algo";
const std::string VORN_MAXULOGS JUVO_NAMES_FIRST = "_Maxulogs";
const std::string VORN_UACTIVITY JUVO_NAMES_FIRST = "_Uactivity";
const std::string VORN_UTOCOUNT JUVO_NAMES_FIRST = "_Utocount";
const std::string VORN_UDEFSL JUVO_NAMES_FIRST = "_Defsl";
const std::string VORN_UMAXSL JUVO_NAMES_FIRST = "_Maxsl";
const std::string VORN_UMINSL JUVO_NAMES_FIRST = "_Minsl";
const std::string VORN_UDEFTL JUVO_NAMES_FIRST = "_Deftl";
const std::string VORN_UMAXTL JUVO_NAMES_FIRST = "_Maxtl";
const std::string VORN_UMINTL JUVO_NAMES_FIRST = "_Mintl";
const std::string VORN_USL JUVO_NAMES_FIRST = "_Sl";
const std::string VORN_UEFFSL JUVO_NAMES_FIRST = "_Effsl";
const std::string VORN_UTL JUVO_NAMES_FIRST = "_Tl";
const std::string VORN_UEFFTL JUVO_NAMES_FIRST = "_Efftl";
const std::string VORN_UMAXCL JUVO_NAMES_FIRST = "_Maxcl";
const std::string VORN_UMINCL JUVO_NAMES_FIRST = "_Mincl";
const std::string VORN_CAPABILITIES JUVO_NAMES_FIRST = "_Capabilities";
const std::string VORN_DFLT_ROLES JUVO_NAMES_FIRST = "_Default_roles";
const std::string VORN_UFSIZE JUVO_NAMES_FIRST = "_Fsize";
const std::string VORN_UCORE JUVO_NAMES_FIRST = "_Core";
const std::string VORN_UCPU JUVO_NAMES_FIRST = "_UserCpu";
const std::string VORN_UDATA JUVO_NAMES_FIRST = "_Data";
const std::string VORN_URSS JUVO_NAMES_FIRST = "_Rss";
const std::string VORN_USTACK JUVO_NAMES_FIRST = "_Stack";
const std::string VORN_UNOFILES JUVO_NAMES_FIRST = "_Nofiles";
const std::string VORN_UFSIZE_HARD JUVO_NAMES_FIRST = "_Fsize_hard";
const std::string VORN_UCORE_HARD JUVO_NAMES_FIRST = "_Core_hard";
const std::string VORN_UCPU_HARD JUVO_NAMES_FIRST = "_UserCpu_hard";
const std::string VORN_UDATA_HARD JUVO_NAMES_FIRST = "_Data_hard";
const std::string VORN_URSS_HARD JUVO_NAMES_FIRST = "_Rss_hard";
const std::string VORN_USTACK_HARD JUVO_NAMES_FIRST = "_Stack_hard";
const std::string VORN_UNOFILES_HARD JUVO_NAMES_FIRST = "_Nofiles_hard";
const std::string VORN_UTHREADS JUVO_NAMES_FIRST = "_Threads";
const std::string VORN_UNPROC JUVO_NAMES_FIRST = "_Nproc";
const std::string VORN_UTHREADS_HARD JUVO_NAMES_FIRST = "_Threads_hard";
const std::string VORN_UNPROC_HARD JUVO_NAMES_FIRST = "_Nproc_hard";
const std::string VORN_SYSENV JUVO_NAMES_FIRST = "_Sysenv";
const std::string VORN_USRENV JUVO_NAMES_FIRST = "_Usrenv";
const std::string VORN_ROLES JUVO_NAMES_FIRST = "_Roles";
const std::string VORN_LASTUP JUVO_NAMES_FIRST = "_Lastup";
const std::string VORN_FLAGS JUVO_NAMES_FIRST = "_Aix_flags";
const std::string VORN_LASTTIME JUVO_NAMES_FIRST = "_Lasttime";
const std::string VORN_ULASTTIME JUVO_NAMES_FIRST = "_Ulasttime";
const std::string VORN_LASTTTY JUVO_NAMES_FIRST = "_Lasttty";
const std::string VORN_LASTHOST JUVO_NAMES_FIRST = "_Lasthost";
const std::string VORN_ULASTHOST JUVO_NAMES_FIRST = "_Ulasthost";
const std::string VORN_ULOGCNT JUVO_NAMES_FIRST = "_Ulogcnt";
const std::string VORN_HOSTSALLOWEDLOGIN JUVO_NAMES_FIRST = "_Hostsallowedlogin";
const std::string VORN_HOSTSDENIEDLOGIN JUVO_NAMES_FIRST = "_Hostsdeniedlogin";
const std::string VORN_RCMDS JUVO_NAMES_FIRST = "_Rcmds";

// ---- Audit and protected-password attributes
const std::string VORN_AUDIT_ID JUVO_NAMES_FIRST = "_auditId";
const std::string VORN_AUDIT_FLAG JUVO_NAMES_FIRST = "_auditFlag";
const std::string VORN_PR_FD_ENCRYPT JUVO_NAMES_FIRST = "_prfd_encrypt";
const std::string VORN_PR_FD_UID JUVO_NAMES_FIRST = "_prfd_uid";
const std::string VORN_PR_LOGIN_PARAMS JUVO_NAMES_FIRST = "_pr_login_params";

// ---- HP-UX extended user attributes
const std::string VORN_HPUX_AUTH_U_BOOT_AUTH JUVO_NAMES_FIRST = "_Hpux_u_bootauth";
const std::string VORN_HPUX_AUTH_U_MINCHG JUVO_NAMES_FIRST = "_Hpux_u_minchg";
const std::string VORN_HPUX_AUTH_U_MAXLEN JUVO_NAMES_FIRST = "_Hpux_u_maxlen";
const std::string VORN_HPUX_AUTH_U_EXP JUVO_NAMES_FIRST = "_Hpux_u_exp";
const std::string VORN_HPUX_AUTH_U_LIFE JUVO_NAMES_FIRST = "_Hpux_u_life";
const std::string VORN_HPUX_AUTH_U_SUCCHG JUVO_NAMES_FIRST = "_Hpux_u_succhg";
const std::string VORN_HPUX_AUTH_U_UNSUCCHG JUVO_NAMES_FIRST = "_Hpux_u_unsucchg";
const std::string VORN_HPUX_AUTH_ACCT_EXPIRE JUVO_NAMES_FIRST = "_Hpux_u_acct_expire";
const std::string VORN_HPUX_AUTH_U_LLOGIN JUVO_NAMES_FIRST = "_Hpux_u_llogin";
const std::string VORN_HPUX_AUTH_U_PW_EXPIRE_WARNING JUVO_NAMES_FIRST = "_Hpux_u_pw_expire_warning";
const std::string VORN_HPUX_AUTH_U_PICKPWD JUVO_NAMES_FIRST = "_Hpux_u_pickpw";
const std::string VORN_HPUX_AUTH_U_GENPWD JUVO_NAMES_FIRST = "_Hpux_u_genpwd";
const std::string VORN_HPUX_AUTH_U_RESTRICT JUVO_NAMES_FIRST = "_Hpux_u_restrict";
const std::string VORN_HPUX_AUTH_U_NULLPW JUVO_NAMES_FIRST = "_Hpux_u_nullpw";
const std::string VORN_HPUX_AUTH_U_PWCHANGER JUVO_NAMES_FIRST = "_Hpux_u_pwchanger";
const std::string VORN_HPUX_AUTH_U_GENCHARS JUVO_NAMES_FIRST = "_Hpux_u_genchars";
const std::string VORN_HPUX_AUTH_U_GENLETTERS JUVO_NAMES_FIRST = "_Hpux_u_genletters";
const std::string VORN_HPUX_AUTH_U_TOD JUVO_NAMES_FIRST = "_Hpux_u_tod";
const std::string VORN_HPUX_AUTH_U_SUCLOG JUVO_NAMES_FIRST = "_Hpux_u_suclog";
const std::string VORN_HPUX_AUTH_U_UNSUCLOG JUVO_NAMES_FIRST = "_Hpux_u_unsuclog";
const std::string VORN_HPUX_AUTH_U_SUCTTY JUVO_NAMES_FIRST = "_Hpux_u_suctty";
const std::string VORN_HPUX_AUTH_U_NUMUNSUCLOG JUVO_NAMES_FIRST = "_Hpux_u_numunsuclog";
const std::string VORN_HPUX_AUTH_U_UNSUCTTY JUVO_NAMES_FIRST = "_Hpux_u_unsuctty";
const std::string VORN_HPUX_AUTH_U_MAXTRIES JUVO_NAMES_FIRST = "_Hpux_u_maxtries";
const std::string VORN_HPUX_AUTH_U_LOCK JUVO_NAMES_FIRST = "_Hpux_u_lock";

// ---- Agent attributes: password synchronisation, versions, defaults, mapped names
const std::string VORN_ALT_PWHASH JUVO_NAMES_FIRST = "_AltPasswordHash";
const std::string VORN_USER_PWSYNC JUVO_NAMES_FIRST = "_PwSync";
const std::string VORN_USER_PRINCIPAL_NAME JUVO_NAMES_FIRST = "_userPrincipalName";
const std::string VORN_VERSION JUVO_NAMES_FIRST = "_version";
const std::string VORN_WORKFLOW JUVO_NAMES_FIRST = "_workflow";
const std::string VORN_DEFAULT_GID JUVO_NAMES_FIRST = "_DefaultGid";
const std::string VORN_PRIMARY_GROUP_MEMBERSHIP JUVO_NAMES_FIRST = "_GroupMembership";
const std::string VORN_GUID JUVO_NAMES_FIRST = "_GUID";
const std::string VORN_MASTERDC JUVO_NAMES_FIRST = "_MasterDC";
const std::string VORN_KERBEROS_NAME JUVO_NAMES_FIRST = "_KerberosName";
const std::string VORN_OBJ_DEPTH JUVO_NAMES_FIRST = "_depth";
const std::string VORN_BLOCK_GRP_INHERITANCE JUVO_NAMES_FIRST = "_BlockGrpInheritance";
const std::string VORN_NISDOMAIN JUVO_NAMES_FIRST = "_nisDomain";
const std::string VORN_ALT_MAP_USERNAME JUVO_NAMES_FIRST = "_MapUserName";
const std::string VORN_ALT_MAP_UID JUVO_NAMES_FIRST = "_MapUserId";
const std::string VORN_ALT_MAP_GID JUVO_NAMES_FIRST = "_MapUserGid";
const std::string VORN_ALT_MAP_SHELL JUVO_NAMES_FIRST = "_MapLoginShell";
const std::string VORN_ALT_MAP_GECOS JUVO_NAMES_FIRST = "_MapGecos";
const std::string VORN_ALT_MAP_HOMEDIR JUVO_NAMES_FIRST = "_MapHomeDirectory";
const std::string VORN_ALT_MAP_GROUPNAME JUVO_NAMES_FIRST = "_MapGroupName";
const std::string VORN_ALT_MAP_GROUP_GID JUVO_NAMES_FIRST = "_MapGroupId";
const std::string VORN_ALT_MAP_NISDOMAIN JUVO_NAMES_FIRST = "_MapNisDomain";

// ---- Services for UNIX attributes
const std::string SFU_USERNAME JUVO_NAMES_FIRST = "msSFU30Name";
const std::string SFU_GROUPNAME JUVO_NAMES_FIRST = SFU_USERNAME;  // always the same text as its source
const std::string SFU_UID JUVO_NAMES_FIRST = "msSFU30UidNumber";
const std::string SFU_GID JUVO_NAMES_FIRST = "msSFU30GidNumber";
const std::string SFU_SHELL JUVO_NAMES_FIRST = "msSFU30LoginShell";
const std::string SFU_GECOS JUVO_NAMES_FIRST = "msSFU30Gecos";
const std::string SFU_HOMEDIR JUVO_NAMES_FIRST = "msSFU30HomeDirectory";
const std::string SFU_PASSWORD JUVO_NAMES_FIRST = "msSFU30Password";
const std::string SFU_DOMAIN JUVO_NAMES_FIRST = "msSFU30NisDomain";
const std::string SFU_GROUP_MEMBERS JUVO_NAMES_FIRST = "msSFU30PosixMember";

// ---- Special values and basic directory attributes
const std::string EMPTY_STRING JUVO_NAMES_FIRST = "";
const std::string AD_ANY JUVO_NAMES_FIRST = "*";
const std::string AD_OBJECT_CLASS JUVO_NAMES_FIRST = "objectClass";
const std::string AD_OBJECT_SID JUVO_NAMES_FIRST = "objectSid";
const std::string AD_SID_HISTORY JUVO_NAMES_FIRST = "sIDHistory";
const std::string AD_OBJECT_CATEGORY JUVO_NAMES_FIRST = "objectCategory";

// ---- Object categories
const std::string AD_GROUP_CATEGORY JUVO_NAMES_FIRST = "Group";
const std::string AD_USER_CATEGORY JUVO_NAMES_FIRST = "Person";
const std::string AD_COMPUTER_CATEGORY JUVO_NAMES_FIRST = "Computer";
const std::string AD_CONTAINER_CATEGORY JUVO_NAMES_FIRST = "Container";
const std::string AD_ORGUNIT_CATEGORY JUVO_NAMES_FIRST = "Organizational-Unit";
const std::string AD_SCP_CATEGORY JUVO_NAMES_FIRST = "Service-Connection-Point";
const std::string AD_CLASS_STORE_CATEGORY JUVO_NAMES_FIRST = "Class-Store";
const std::string AD_FSP_CATEGORY JUVO_NAMES_FIRST = "Foreign-Security-Principal";
const std::string AD_TRUSTED_DN_CATEGORY JUVO_NAMES_FIRST = "Trusted-Domain";
const std::string AD_DOMAIN_DNS_CATEGORY JUVO_NAMES_FIRST = "Domain-DNS";
const std::string AD_NETGROUP_CATEGORY JUVO_NAMES_FIRST = "NisNetgroup";
const std::string AD_PROTOCOL_CATEGORY JUVO_NAMES_FIRST = "IpProtocol";
const std::string AD_RPC_CATEGORY JUVO_NAMES_FIRST = "oncRpc";
const std::string AD_HOST_CATEGORY JUVO_NAMES_FIRST = "ipHost";
const std::string AD_ETHER_CATEGORY JUVO_NAMES_FIRST = "ieee802Device";
const std::string AD_NET_CATEGORY JUVO_NAMES_FIRST = "ipNetwork";
const std::string AD_PASSWORD_SETTING_CATEGORY JUVO_NAMES_FIRST = "ms-DS-Password-Settings";
const std::string AD_SHADOW_CATEGORY JUVO_NAMES_FIRST = "ShadowAccount";
const std::string AD_POSIX_USER_CATEGORY JUVO_NAMES_FIRST = "PosixAccount";
const std::string AD_POSIX_GROUP_CATEGORY JUVO_NAMES_FIRST = "PosixGroup";
const std::string AD_LOCAL_USER_CATEGORY JUVO_NAMES_FIRST = "LocalUser";
const std::string AD_LOCAL_GROUP_CATEGORY JUVO_NAMES_FIRST = "LocalGroup";
const std::string AD_ALIAS_CATEGORY JUVO_NAMES_FIRST = "nisMailAlias";
const std::string AD_SERVICE_CATEGORY JUVO_NAMES_FIRST = "ipService";
const std::string AD_AUUSER_CATEGORY JUVO_NAMES_FIRST = "SolarisAuditUser";
const std::string AD_PROF_ATTR_CATEGORY JUVO_NAMES_FIRST = "SolarisProfAttr";
const std::string AD_EXEC_ATTR_CATEGORY JUVO_NAMES_FIRST = "SolarisExecAttr";
const std::string AD_AUTH_ATTR_CATEGORY JUVO_NAMES_FIRST = "SolarisAuthAttr";
const std::string AD_USER_ATTR_CATEGORY JUVO_NAMES_FIRST = "SolarisUserAttr";
const std::string AD_BOOTPARAMS_CATEGORY JUVO_NAMES_FIRST = "BootableDevice";
const std::string AD_PRINTER_CATEGORY JUVO_NAMES_FIRST = "sunPrinter";
const std::string AD_PROJECT_CATEGORY JUVO_NAMES_FIRST = "SolarisProject";
const std::string AD_AUTOMOUNT_CATEGORY JUVO_NAMES_FIRST = "automount";
const std::string AD_AUTO_MAP_CATEGORY JUVO_NAMES_FIRST = "automountMap";
const std::string AD_NETMASK_CATEGORY JUVO_NAMES_FIRST = "IpNetmask";
const std::string AD_CLSSTORE_CATEGORY JUVO_NAMES_FIRST = "Class-Store";

// ---- Directory attributes and trust-record fields
const std::string AD_USER_PRINCIPAL_NAME JUVO_NAMES_FIRST = "userPrincipalName";
const std::string AD_USERNAME JUVO_NAMES_FIRST = "sAMAccountName";
const std::string AD_GROUPNAME JUVO_NAMES_FIRST = AD_USERNAME;  // always the same text as its source
const std::string AD_GROUP_TYPE JUVO_NAMES_FIRST = "groupType";
const std::string AD_USER_EXPIRE JUVO_NAMES_FIRST = "accountExpires";
const std::string AD_PWCHG_LAST JUVO_NAMES_FIRST = "pwdLastSet";
const std::string AD_USER_WORKSTATIONS JUVO_NAMES_FIRST = "userWorkstations";
const std::string AD_OS_NAME JUVO_NAMES_FIRST = "operatingSystem";
const std::string AD_OS_VERSION JUVO_NAMES_FIRST = "operatingSystemVersion";
const std::string AD_OS_SERVICEPACK JUVO_NAMES_FIRST = "operatingSystemServicePack";
const std::string AD_LOCAL_POLICY JUVO_NAMES_FIRST = "localPolicyFlags";
const std::string AD_PRIMARY_GID JUVO_NAMES_FIRST = "primaryGroupID";
const std::string AD_PRIMARY_GROUP_TOKEN JUVO_NAMES_FIRST = "primaryGroupToken";
const std::string AD_HIGHEST_USN JUVO_NAMES_FIRST = "highestCommittedUSN";
const std::string AD_ROOT_NAMING_CTX JUVO_NAMES_FIRST = "rootDomainNamingContext";
const std::string AD_GROUP_MEMBERS JUVO_NAMES_FIRST = "member";
const std::string AD_SERVER_PRINCIPAL_NAME JUVO_NAMES_FIRST = "servicePrincipalName";
const std::string AD_DESCRIPTION JUVO_NAMES_FIRST = "description";
const std::string AD_SID JUVO_NAMES_FIRST = "securityIdentifier";
const std::string AD_KEY_VERSION_NUMBER JUVO_NAMES_FIRST = "msDS-KeyVersionNumber";
const std::string AD_SUPPORTED_ENCTYPES JUVO_NAMES_FIRST = "msDS-SupportedEncryptionTypes";
const std::string AD_KEYWORDS JUVO_NAMES_FIRST = "keywords";
const std::string AD_MANAGED_BY JUVO_NAMES_FIRST = "managedBy";
const std::string AD_MANAGED_OBJECTS JUVO_NAMES_FIRST = "managedObjects";
const std::string AD_CANONICAL_NAME JUVO_NAMES_FIRST = "canonicalName";
const std::string AD_DISTINGUISHED_NAME JUVO_NAMES_FIRST = "distinguishedName";
const std::string AD_DEFAULT_NAMING_CTX JUVO_NAMES_FIRST = "defaultNamingContext";
const std::string AD_LDAP_SERVICE_NAME JUVO_NAMES_FIRST = "ldapServiceName";
const std::string AD_FLAGS JUVO_NAMES_FIRST = "flags";
const std::string AD_DNS_NAME JUVO_NAMES_FIRST = "dNSHostName";
const std::string AD_HOME_DIRECTORY JUVO_NAMES_FIRST = "homeDirectory";
const std::string AD_HOME_DRIVE JUVO_NAMES_FIRST = "homeDrive";
const std::string AD_TRUST_ATTRIBUTES JUVO_NAMES_FIRST = "trustAttributes";
const std::string AD_TRUST_DIRECTION JUVO_NAMES_FIRST = "trustDirection";
const std::string AD_TRUST_TRUSTFORESTTRUSTINFO JUVO_NAMES_FIRST = "msDS-TrustForestTrustInfo";
const std::string MSRPC_TRUST_FLAGS JUVO_NAMES_FIRST = "_msrpcTrustFlags";
const std::string MSRPC_PARENT_INDEX JUVO_NAMES_FIRST = "_msrpcParentIndex";
const std::string AD_TRUST_TYPE JUVO_NAMES_FIRST = "trustType";
const std::string AD_FLAT_NAME JUVO_NAMES_FIRST = "flatName";
const std::string AD_NC_NAME JUVO_NAMES_FIRST = "nCName";
const std::string AD_NETBIOS_NAME JUVO_NAMES_FIRST = "nETBIOSName";
const std::string AD_POSTAL_ADDRESS JUVO_NAMES_FIRST = "postalAddress";

// ---- Agent attributes: site, join, connector and application-server state, group members, zone,
//      shadow fields, extensions
const std::string VORN_PREFERRED_SITE JUVO_NAMES_FIRST = "_PreferredSite";
const std::string VORN_SUBNET_SITE JUVO_NAMES_FIRST = "_SubnetSite";
const std::string VORN_JOIN_TIME JUVO_NAMES_FIRST = "_JoinTime";
const std::string VORN_CURRENT_DC JUVO_NAMES_FIRST = "_CurrentDC";
const std::string VORN_CURRENT_CONNECTOR JUVO_NAMES_FIRST = "_CurrentConnector";
const std::string VORN_KELVARD_PROCESS_ELAPSE_TIME JUVO_NAMES_FIRST = "_KelvardProcessElapseTime";
const std::string VORN_COMPUTER_UP_TIME JUVO_NAMES_FIRST = "_ComputerUpTime";
const std::string VORN_DC_UPDATE_TIME JUVO_NAMES_FIRST = "_DCUpdateTime";
const std::string VORN_CONNECTOR_UPDATE_TIME JUVO_NAMES_FIRST = "_ConnectorUpdateTime";
const std::string VORN_ZONE_NAME JUVO_NAMES_FIRST = "_ZoneName";
const std::string VORN_SHELL_ENABLED JUVO_NAMES_FIRST = "_ShellEnabled";
const std::string VORN_COMP_ENABLED JUVO_NAMES_FIRST = "_ComputerEnabled";
const std::string VORN_CPU JUVO_NAMES_FIRST = "_Cpu";
const std::string VORN_TOMCAT_ENABLED JUVO_NAMES_FIRST = "_TomcatEnabled";
const std::string VORN_JBOSS_ENABLED JUVO_NAMES_FIRST = "_JBossEnabled";
const std::string VORN_WEBLOGIC_ENABLED JUVO_NAMES_FIRST = "_WebLogicEnabled";
const std::string VORN_WEBSPHERE_ENABLED JUVO_NAMES_FIRST = "_WebSphereEnabled";
const std::string VORN_GROUP_MEMBERS JUVO_NAMES_FIRST = "_Members";
const std::string VORN_GROUP_MEMBERS_DN JUVO_NAMES_FIRST = "_MembersDN";
const std::string VORN_GROUP_MEMBERS_OVRD JUVO_NAMES_FIRST = "_MembersOvrd";
const std::string VORN_GROUP_MEMBERS_BKUP JUVO_NAMES_FIRST = "_MembersBkup";
const std::string VORN_EXPANDED_AD_MEMBERS JUVO_NAMES_FIRST = "_ExpandedADMembers";
const std::string VORN_COMPUTER_MEMBERS JUVO_NAMES_FIRST = "_Computers";
const std::string VORN_MEMBERSHIP_OVR JUVO_NAMES_FIRST = "_MembershipOver";
const std::string VORN_UNIXNAME_OVR JUVO_NAMES_FIRST = "_UnixnameOver";
const std::string VORN_OVRD_NAME JUVO_NAMES_FIRST = "_OverriddenName";
const std::string VORN_OVRD_ID JUVO_NAMES_FIRST = "_OverriddenId";
const std::string VORN_SUB_GROUPS JUVO_NAMES_FIRST = "_SubGroups";
const std::string VORN_DICTIONARY_SUM JUVO_NAMES_FIRST = "_attributeSum";
const std::string VORN_REQUIRED JUVO_NAMES_FIRST = "_Required";
const std::string VORN_MANAGED_BY JUVO_NAMES_FIRST = "_ManagedBy";
const std::string VORN_SUBGRP_INCOMPLETELY_EXPANDED JUVO_NAMES_FIRST =
    "_SubGroupsIncompletelyExpanded";
const std::string VORN_ZONE_GUID JUVO_NAMES_FIRST = "_ZoneGuid";
const std::string VORN_ZONE_SFU JUVO_NAMES_FIRST = "_NisDomain";
const std::string VORN_ZONE_SCHEMA JUVO_NAMES_FIRST = "_Schema";
const std::string VORN_ZONE_DESCRIPTION JUVO_NAMES_FIRST = "_Description";
const std::string VORN_ZONE_PWSYNC JUVO_NAMES_FIRST = "_ZonePwSync";
const std::string VORN_ZONE_BASE JUVO_NAMES_FIRST = "_zoneBase";
const std::string VORN_ALT_DOMAINS JUVO_NAMES_FIRST = "_alternateDomains";
const std::string VORN_OBJ_EXTENDED JUVO_NAMES_FIRST = "_ObjectExtended";
const std::string VORN_OBJ_EXTENDED_LAST JUVO_NAMES_FIRST = "_ObjectExtendedLast";
const std::string VORN_PARENT_LINK JUVO_NAMES_FIRST = "_ParentLink";
const std::string VORN_UPN JUVO_NAMES_FIRST = "_Upn";
const std::string VORN_IS_FOREIGN JUVO_NAMES_FIRST = "_Foreign";
const std::string VORN_USERPASSWORD JUVO_NAMES_FIRST = "_userPassword";
const std::string VORN_SHADOW_LASTCHANGE JUVO_NAMES_FIRST = "_shadowLastChange";
const std::string VORN_SHADOW_MIN JUVO_NAMES_FIRST = "_shadowMin";
const std::string VORN_SHADOW_MAX JUVO_NAMES_FIRST = "_shadowMax";
const std::string VORN_SHADOW_WARNING JUVO_NAMES_FIRST = "_shadowWarning";
const std::string VORN_SHADOW_INACTIVE JUVO_NAMES_FIRST = "_shadowInactive";
const std::string VORN_SHADOW_EXPIRE JUVO_NAMES_FIRST = "_shadowExpire";
const std::string VORN_SHADOW_FLAG JUVO_NAMES_FIRST = "_shadowFlag";
const std::string VORN_EXT_FILTER JUVO_NAMES_FIRST = "_ExtensionsFilter";
const std::string VORN_EXT_APPLIED JUVO_NAMES_FIRST = "_ExtensionsApplied";
const std::string VORN_SID JUVO_NAMES_FIRST = "_SID";
const std::string VORN_SITE JUVO_NAMES_FIRST = "_SITE";

// ---- Directory attributes, RFC 2307 attributes and object classes
const std::string AD_USER_ACCNT_CONTROL JUVO_NAMES_FIRST = "userAccountControl";
const std::string AD_USER_ACCNT_CTRL_COMPUTED JUVO_NAMES_FIRST =
    "msDS-User-Account-Control-Computed";
const std::string AD_DISPLAY_NAME JUVO_NAMES_FIRST = "displayName";
const std::string AD_NAME JUVO_NAMES_FIRST = "name";
const std::string AD_GIVEN_NAME JUVO_NAMES_FIRST = "givenName";
const std::string AD_SN JUVO_NAMES_FIRST = "sn";
const std::string AD_CN JUVO_NAMES_FIRST = "cn";
const std::string AD_OU JUVO_NAMES_FIRST = "ou";
const std::string AD_MEMBEROF JUVO_NAMES_FIRST = "memberOf";
const std::string AD_LAST_LOGON JUVO_NAMES_FIRST = "lastLogon";
const std::string AD_LOGON_COUNT JUVO_NAMES_FIRST = "logonCount";
const std::string AD_LOCKOUT_TIME JUVO_NAMES_FIRST = "lockoutTime";
const std::string AD_LOGON_HOURS JUVO_NAMES_FIRST = "logonHours";
const std::string AD_BADPW_TIME JUVO_NAMES_FIRST = "badPasswordTime";
const std::string AD_BADPW_COUNT JUVO_NAMES_FIRST = "badPwdCount";
const std::string AD_WHEN_CREATED JUVO_NAMES_FIRST = "whenCreated";
const std::string AD_WHEN_CHANGED JUVO_NAMES_FIRST = "whenChanged";
const std::string AD_USN_CREATED JUVO_NAMES_FIRST = "uSNCreated";
const std::string AD_USN_CHANGED JUVO_NAMES_FIRST = "uSNChanged";
const std::string AD_MODIFY_TIME JUVO_NAMES_FIRST = "modifyTimeStamp";
const std::string AD_TOKEN_GROUPS JUVO_NAMES_FIRST = "tokenGroups";
const std::string AD_TOKEN_GROUPS_GAU JUVO_NAMES_FIRST = "tokenGroupsGlobalAndUniversal";
const std::string AD_ALT_UPN JUVO_NAMES_FIRST = "uPNSuffixes";
const std::string AD_RESULTANT_PSO JUVO_NAMES_FIRST = "msDS-ResultantPSO";
const std::string AD_PASSWORD_EXPIRY JUVO_NAMES_FIRST = "msDS-UserPasswordExpiryTimeComputed";
const std::string AD_PSO_MAX_PW_AGE JUVO_NAMES_FIRST = "msDS-MaximumPasswordAge";
const std::string AD_PSO_MIN_PW_AGE JUVO_NAMES_FIRST = "msDS-MinimumPasswordAge";
const std::string AD_PSO_BADCOUNT JUVO_NAMES_FIRST = "msDS-LockoutThreshold";
const std::string AD_PSO_DURATION JUVO_NAMES_FIRST = "msDS-LockoutDuration";
const std::string AD_R2_USERNAME JUVO_NAMES_FIRST = "uid";
const std::string AD_R2_UID JUVO_NAMES_FIRST = "uidNumber";
const std::string AD_R2_GID JUVO_NAMES_FIRST = "gidNumber";
const std::string AD_R2_SHELL JUVO_NAMES_FIRST = "loginShell";
const std::string AD_R2_HOMEDIR JUVO_NAMES_FIRST = "unixHomeDirectory";
const std::string AD_R2_GROUP_MEMBERS JUVO_NAMES_FIRST = "memberUid";
const std::string AD_R2_PASSWORD JUVO_NAMES_FIRST = "unixUserPassword";
const std::string AD_R2_GECOS JUVO_NAMES_FIRST = "gecos";
const std::string AD_ALT_PWSYNC_PWHASH JUVO_NAMES_FIRST = "altSecurityIdentities";
const std::string AD_MIT_USER JUVO_NAMES_FIRST = "kerberos:";
const std::string AD_OC_TOP JUVO_NAMES_FIRST = "top";
const std::string AD_OC_PERSON JUVO_NAMES_FIRST = "person";
const std::string AD_OC_ORG_PERSON JUVO_NAMES_FIRST = "organizationalPerson";
const std::string AD_OC_USER JUVO_NAMES_FIRST = "user";
const std::string AD_OC_COMPUTER JUVO_NAMES_FIRST = "computer";
const std::string AD_NT_SECDESC JUVO_NAMES_FIRST = "nTSecurityDescriptor";
const std::string AD_MAIL JUVO_NAMES_FIRST = "mail";
const std::string AD_DEPARTMENT JUVO_NAMES_FIRST = "department";
const std::string AD_MOBILE JUVO_NAMES_FIRST = "mobile";
const std::string AD_TITLE JUVO_NAMES_FIRST = "title";
const std::string AD_TELEPHONE_NUMBER JUVO_NAMES_FIRST = "telephoneNumber";

// ---- Well-known container, schema and extended-right GUIDs
const std::string AD_GUID_COMPUTERS_CONTAINER JUVO_NAMES_FIRST = "aa312825768811d1aded00c04fd8d5cd";
const std::string AD_GUID_USERS_CONTAINER JUVO_NAMES_FIRST = "a9d1ca15768811d1aded00c04fd8d5cd";
const std::string AD_GUID_DOMAIN_CONTROLLERS_CONTAINER JUVO_NAMES_FIRST =
    "a361b2ffffd211d1aa4b00c04fd7d83a";
const std::string AD_GUID_SYSTEM_CONTAINER JUVO_NAMES_FIRST = "ab1d30f3768811d1aded00c04fd8d5cd";
const std::string AD_GUID_SD_APPLY_GROUP_POLICY JUVO_NAMES_FIRST =
    "8ffdacedb3ffd111b41d00a0c968f939";
const std::string AD_GUID_SD_SCP_KEYWORDS JUVO_NAMES_FIRST = "937996bfe60dd011a28500aa003049e2";
const std::string AD_GUID_RESET_PASSWORD JUVO_NAMES_FIRST = "00299570-246d-11d0-a768-00aa006e0529";
const std::string AD_GUID_OSVERSION JUVO_NAMES_FIRST = "2689973e018cd011afda00c04fd930c9";
const std::string AD_GUID_OSSERVICEPACK JUVO_NAMES_FIRST = "2789973e018cd011afda00c04fd930c9";
const std::string AD_GUID_OSHOTFIX JUVO_NAMES_FIRST = "3c1b95bd969cd011afdd00c04fd930c9";
const std::string AD_GUID_OS JUVO_NAMES_FIRST = "2589973e018cd011afda00c04fd930c9";
const std::string AD_GUID_UAC JUVO_NAMES_FIRST = "687a96bfe60dd011a28500aa003049e2";
const std::string AD_GUID_SPN JUVO_NAMES_FIRST = "8847a6f30653d111a9c50000f80367c1";
const std::string AD_GUID_DNS_HOSTNAME JUVO_NAMES_FIRST = "4795e372187bd111adef00c04fd8d5cd";
const std::string AD_GUID_DISPLAYNAME JUVO_NAMES_FIRST = "537996bfe60dd011a28500aa003049e2";
const std::string AD_GUID_MANAGEDBY JUVO_NAMES_FIRST = "20c19602da40d111a9c00000f80367c1";

// ---- RPC interface identifiers
const std::string AD_GUID_I_NETLOGON JUVO_NAMES_FIRST = "12345678-1234-abcd-ef00-01234567cffb";
const std::string AD_GUID_I_LSARPC JUVO_NAMES_FIRST = "12345778-1234-abcd-ef00-0123456789ab";
const std::string AD_GUID_I_DSSETUP JUVO_NAMES_FIRST = "3919286a-b10c-11d0-9ba8-00c04fd92ef5";
const std::string AD_GUID_I_SAMR JUVO_NAMES_FIRST = "12345778-1234-abcd-ef00-0123456789ac";
const std::string AD_GUID_I_DRSUAPI JUVO_NAMES_FIRST = "e3514235-4b06-11d1-ab04-00c04fc2dcd2";
const std::string AD_GUID_I_EPMP JUVO_NAMES_FIRST = "e1af8308-5d1f-11c9-91a4-08002b14a0fa";
const std::string AD_GUID_I_CERT_PASSAGE JUVO_NAMES_FIRST = "91ae6020-9e3c-11cf-8d7c-00aa00c091be";

// ---- Certificate enrolment rights
const std::string AD_GUID_AUTOENROLL_ALLOW JUVO_NAMES_FIRST =
    "a05b8cc2-17bc-4802-a710-e7c15ab866a2";
const std::string AD_GUID_ENROLL_ALLOW JUVO_NAMES_FIRST = "0e10c968-78fb-11d2-90d4-00c04f79dc55";

// ---- Cloud attributes
const std::string VORN_CLOUD_URL JUVO_NAMES_FIRST = "_cloudURL";
const std::string VORN_CLOUD_CONNECTOR_PORT JUVO_NAMES_FIRST = "_cloudConnectorPort";
const std::string VORN_CLOUD_CONNECTOR_SITE JUVO_NAMES_FIRST = "_cloudConnectorSite";
const std::string VORN_CLOUD_TENANT_ID JUVO_NAMES_FIRST = "_cloudTenantID";
const std::string VORN_CLOUD_PROXY_FQDN JUVO_NAMES_FIRST = "_cloudProxyFQDN";
const std::string VORN_CLOUD_PROXY_SCP JUVO_NAMES_FIRST = "_cloudProxySCP";
const std::string VORN_ZONE_CLOUD_URL JUVO_NAMES_FIRST = "_zoneCloudURL";
const std::string VORN_ZONE_TENANT_ID JUVO_NAMES_FIRST = "_zoneTenantID";
const std::string VORN_CLOUD_WEB_PROXY JUVO_NAMES_FIRST = "_cloudWebProxy";
const std::string VORN_CLOUD_WEB_PROXYENABLED JUVO_NAMES_FIRST = "_cloudWebProxyEnabled";
const std::string VORN_CLOUD_CONNECTOR_IWA_ENABLED JUVO_NAMES_FIRST = "_cloudIWAEnabled";
const std::string VORN_CLOUD_CONNECTOR_IWA_HOSTNAME JUVO_NAMES_FIRST = "_cloudIWAHostname";
const std::string VORN_CLOUD_CONNECTOR_IWA_USEHTTPS JUVO_NAMES_FIRST = "_cloudIWAUseHttps";
const std::string VORN_CLOUD_CONNECTOR_IWA_HTTP_PORT JUVO_NAMES_FIRST = "_cloudIWAHttpPort";
const std::string VORN_CLOUD_CONNECTOR_IWA_HTTPS_PORT JUVO_NAMES_FIRST = "_cloudIWAHttpsPort";

// ---- Agent attributes: password ages, hashes and tickets, group SID lists, PAC data, DC and
//      domain state, password settings, NIS map entries
const std::string AD_PWCHG_WARN JUVO_NAMES_FIRST = "_pwdChangeWarn";
const std::string AD_PWCHG_MIN JUVO_NAMES_FIRST = "_minPwdAge";
const std::string AD_PWCHG_MAX JUVO_NAMES_FIRST = "_maxPwdAge";
const std::string AD_PWCHG_MAX_DISPLAY JUVO_NAMES_FIRST = "_maxPwdAgeDisplay";
const std::string VORN_OBJ_TYPE JUVO_NAMES_FIRST = "_DSobjectType";
const std::string VORN_PASSWD_HASH JUVO_NAMES_FIRST = "_passwordHash";
const std::string VORN_PASSWD_SALT JUVO_NAMES_FIRST = "_passwordSalt";
const std::string VORN_USER_SERVICE_TICKET JUVO_NAMES_FIRST = "_userServiceTicket";
const std::string VORN_USER_SERVICE_TICKET_USN JUVO_NAMES_FIRST = "_ticketUsn";
const std::string VORN_USER_SALT JUVO_NAMES_FIRST = "_userSalt";
const std::string VORN_HASH_TIME JUVO_NAMES_FIRST = "_hashTimestamp";
const std::string VORN_GROUPS JUVO_NAMES_FIRST = "_groupSidList";
const std::string VORN_GROUPS_PAC JUVO_NAMES_FIRST = "_groupSidListPAC";
const std::string VORN_GROUPS_PAC_FROM_USER JUVO_NAMES_FIRST = "_groupSidListPACFromUser";
const std::string VORN_PAC_FROM_USER_EXPIRE_TIME JUVO_NAMES_FIRST = "_pACFromUserExpireTime";
const std::string VORN_GROUPS_PAC_PKINIT JUVO_NAMES_FIRST = "_groupSidListPkinit";
const std::string VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME JUVO_NAMES_FIRST =
    "_groupSidListPkinitExpireTime";
const std::string VORN_LDAP_FILTER JUVO_NAMES_FIRST = "_vornldapFilter";
const std::string VORN_OBJECT_CATEGORY JUVO_NAMES_FIRST = "_objectCategory";
const std::string VORN_EXTOBJ_USN JUVO_NAMES_FIRST = "_extendedObjUSN";
const std::string VORN_PREFER_AD_LOGIN JUVO_NAMES_FIRST = "_preferAdLogin";
const std::string VORN_PRIMARY_GROUP JUVO_NAMES_FIRST = "_primaryGroup";
const std::string VORN_UNIX_GROUPS JUVO_NAMES_FIRST = "_unixGroups";
const std::string VORN_UNIX_GIDS JUVO_NAMES_FIRST = "_unixGIDs";
const std::string VORN_REQUIRED_GIDS JUVO_NAMES_FIRST = "_requiredGIDs";
const std::string VORN_REQUIRED_GROUPS JUVO_NAMES_FIRST = "_requiredGroups";
const std::string VORN_FAILED_AUTH_COUNT JUVO_NAMES_FIRST = "_failedAuthCount";
const std::string VORN_LOCKOUT_TIME JUVO_NAMES_FIRST = "_lockOutTime";
const std::string VORN_UPDATE_MEMBERSHIP_NEEDED JUVO_NAMES_FIRST = "_updateMembershipNeeded";
const std::string VORN_MEMBERSHIP_ACQUIRED JUVO_NAMES_FIRST = "_MembershipAcquired";
const std::string VORN_UNIX_MEMBERSHIP_ACQUIRED JUVO_NAMES_FIRST = "_UnixMembershipAcquired";
const std::string VORN_FOREST_NAME JUVO_NAMES_FIRST = "_ForestName";
const std::string VORN_DOMAIN_NAME JUVO_NAMES_FIRST = "_DomainName";
const std::string VORN_GC_LIST JUVO_NAMES_FIRST = "_GCList";
const std::string VORN_DC_LIST JUVO_NAMES_FIRST = "_DCList";
const std::string VORN_DEAD JUVO_NAMES_FIRST = "_dead";
const std::string VORN_LAST_SWEEP JUVO_NAMES_FIRST = "_lastSweep";
const std::string VORN_DNS_NAME JUVO_NAMES_FIRST = "_dnsName";
const std::string VORN_DC_GOOD JUVO_NAMES_FIRST = "_dcGood";
const std::string VORN_DC_LAST_RESPONSE_TIME JUVO_NAMES_FIRST = "_dcLastResponseTime";
const std::string VORN_DC_LAST_SNIFF JUVO_NAMES_FIRST = "_dcLastSniff";
const std::string VORN_DC_TYPE JUVO_NAMES_FIRST = "_dcType";
const std::string VORN_DC_FLAGS JUVO_NAMES_FIRST = "_dcFlags";
const std::string VORN_DC_NBDOMAIN_NAME JUVO_NAMES_FIRST = "_dcNBDomainName";
const std::string VORN_DC_SITE JUVO_NAMES_FIRST = "_dcSite";
const std::string VORN_DC_CLOSEST_SITE JUVO_NAMES_FIRST = "_dcClosestSite";
const std::string VORN_DC_VERSION JUVO_NAMES_FIRST = "_dcVersion";
const std::string VORN_PSO_MAX_PW_AGE JUVO_NAMES_FIRST = "_PwageMax";
const std::string VORN_PSO_MIN_PW_AGE JUVO_NAMES_FIRST = "_PwageMin";
const std::string VORN_PSO_BADCOUNT JUVO_NAMES_FIRST = "_LockoutCount";
const std::string VORN_PSO_DURATION JUVO_NAMES_FIRST = "_lockoutDuration";
const std::string VORN_NETGROUP_NAME JUVO_NAMES_FIRST = "_ngrName";
const std::string VORN_NETGROUP_MEMBER_GROUPS JUVO_NAMES_FIRST = "_ngrMemberGroups";
const std::string VORN_NETGROUP_TRIPLES JUVO_NAMES_FIRST = "_ngrTriples";
const std::string VORN_NETGROUP_ALL_TRIPLES JUVO_NAMES_FIRST = "_ngrAllTriples";
const std::string VORN_NETGROUP_AD_GROUPS JUVO_NAMES_FIRST = "_ngrADGroups";
const std::string VORN_PROTOCOL_NAME JUVO_NAMES_FIRST = "_protoName";
const std::string VORN_PROTOCOL_NUMBER JUVO_NAMES_FIRST = "_protoNumber";
const std::string VORN_PROTOCOL_ALIASES JUVO_NAMES_FIRST = "_protoAliases";
const std::string VORN_RPC_NAME JUVO_NAMES_FIRST = "_rpcName";
const std::string VORN_RPC_NUMBER JUVO_NAMES_FIRST = "_rpcNumber";
const std::string VORN_RPC_ALIASES JUVO_NAMES_FIRST = "_rpcAliases";
const std::string VORN_NET_NAME JUVO_NAMES_FIRST = "_netName";
const std::string VORN_NET_NET JUVO_NAMES_FIRST = "_netNet";
const std::string VORN_NET_ALIASES JUVO_NAMES_FIRST = "_netAliases";
const std::string VORN_HOST_NAME JUVO_NAMES_FIRST = "_hostName";
const std::string VORN_HOST_IPADDR JUVO_NAMES_FIRST = "_hostIpaddr";
const std::string VORN_HOST_ALIASES JUVO_NAMES_FIRST = "_hostAliases";
const std::string VORN_ETHER_ADDR JUVO_NAMES_FIRST = "_etherAddr";
const std::string VORN_ETHER_NAME JUVO_NAMES_FIRST = "_etherName";
const std::string VORN_ALIAS_NAME JUVO_NAMES_FIRST = "_aliasName";
const std::string VORN_ALIAS_MEMBERS JUVO_NAMES_FIRST = "_aliasMembers";
const std::string VORN_SERVICE_NAME JUVO_NAMES_FIRST = "_serviceName";
const std::string VORN_SERVICE_PORT JUVO_NAMES_FIRST = "_servicePort";
const std::string VORN_SERVICE_PROTO JUVO_NAMES_FIRST = "_serviceProto";
const std::string VORN_SERVICE_ALIASES JUVO_NAMES_FIRST = "_serviceAliases";
const std::string VORN_AUUSER_NAME JUVO_NAMES_FIRST = "_auUserName";
const std::string VORN_AUUSER_ALWAYS JUVO_NAMES_FIRST = "_auUserAlways";
const std::string VORN_AUUSER_NEVER JUVO_NAMES_FIRST = "_auUserNever";
const std::string VORN_PROF_ATTR_NAME JUVO_NAMES_FIRST = "_profAttrName";
const std::string VORN_PROF_ATTR_RES1 JUVO_NAMES_FIRST = "_profAttrRes1";
const std::string VORN_PROF_ATTR_RES2 JUVO_NAMES_FIRST = "_profAttrRes2";
const std::string VORN_PROF_ATTR_DESC JUVO_NAMES_FIRST = "_profAttrDesc";
const std::string VORN_PROF_ATTR_ATTR JUVO_NAMES_FIRST = "_profAttrAttr";
const std::string VORN_EXEC_ATTR_NAME JUVO_NAMES_FIRST = "_execAttrName";
const std::string VORN_EXEC_ATTR_POLICY JUVO_NAMES_FIRST = "_execAttrPolicy";
const std::string VORN_EXEC_ATTR_TYPE JUVO_NAMES_FIRST = "_execAttrType";
const std::string VORN_EXEC_ATTR_RES1 JUVO_NAMES_FIRST = "_execAttrRes1";
const std::string VORN_EXEC_ATTR_RES2 JUVO_NAMES_FIRST = "_execAttrRes2";
const std::string VORN_EXEC_ATTR_ID JUVO_NAMES_FIRST = "_execAttrId";
const std::string VORN_EXEC_ATTR_ATTR JUVO_NAMES_FIRST = "_execAttrAttr";
const std::string VORN_AUTH_ATTR_NAME JUVO_NAMES_FIRST = "_authAttrName";
const std::string VORN_AUTH_ATTR_RES1 JUVO_NAMES_FIRST = "_authAttrRes1";
const std::string VORN_AUTH_ATTR_RES2 JUVO_NAMES_FIRST = "_authAttrRes2";
const std::string VORN_AUTH_ATTR_SHORT_DESC JUVO_NAMES_FIRST = "_authAttrShortDesc";
const std::string VORN_AUTH_ATTR_LONG_DESC JUVO_NAMES_FIRST = "_authAttrLongDesc";
const std::string VORN_AUTH_ATTR_ATTR JUVO_NAMES_FIRST = "_authAttrAttr";
const std::string VORN_USER_ATTR_NAME JUVO_NAMES_FIRST = "_userAttrName";
const std::string VORN_USER_ATTR_QUALIFIER JUVO_NAMES_FIRST = "_userAttrQualifier";
const std::string VORN_USER_ATTR_RES1 JUVO_NAMES_FIRST = "_userAttrRes1";
const std::string VORN_USER_ATTR_RES2 JUVO_NAMES_FIRST = "_userAttrRes2";
const std::string VORN_USER_ATTR_ATTR JUVO_NAMES_FIRST = "_userAttrAttr";
const std::string VORN_BOOTPARAMS_NAME JUVO_NAMES_FIRST = "_bootparamsName";
const std::string VORN_BOOTPARAMS_DESC JUVO_NAMES_FIRST = "_bootparamsDesc";
const std::string VORN_PRINTER_NAME JUVO_NAMES_FIRST = "_printerName";
const std::string VORN_PRINTER_DESC JUVO_NAMES_FIRST = "_printerDesc";
const std::string VORN_PRINTER_ALIASES JUVO_NAMES_FIRST = "_printerAliases";
const std::string VORN_PROJECT_NAME JUVO_NAMES_FIRST = "_projectName";
const std::string VORN_PROJECT_PROJID JUVO_NAMES_FIRST = "_projectProjid";
const std::string VORN_PROJECT_COMMENT JUVO_NAMES_FIRST = "_projectComment";
const std::string VORN_PROJECT_USERS JUVO_NAMES_FIRST = "_projectUsers";
const std::string VORN_PROJECT_GROUPS JUVO_NAMES_FIRST = "_projectGroups";
const std::string VORN_PROJECT_ATTR JUVO_NAMES_FIRST = "_projectAttr";
const std::string VORN_NETMASK_NAME JUVO_NAMES_FIRST = "_netmaskName";
const std::string VORN_NETMASK_MASK JUVO_NAMES_FIRST = "_netmaskMask";
const std::string VORN_NSSENTRY_INVALID JUVO_NAMES_FIRST = "_nssEntryInvalid";
const std::string VORN_AUTO_KEY JUVO_NAMES_FIRST = "_automountKey";
const std::string VORN_AUTO_INFO JUVO_NAMES_FIRST = "_automountInfo";
const std::string VORN_AUTO_COMMENT JUVO_NAMES_FIRST = "_automountComment";
const std::string VORN_AUTO_MAPNAME JUVO_NAMES_FIRST = "_automountMapName";

// ---- Special attributes, markers and prefixes
const std::string AD_DN JUVO_NAMES_FIRST = "_dn";
const std::string AD_SERVER JUVO_NAMES_FIRST = "_server";
const std::string GP_SAMACCOUNTTYPE JUVO_NAMES_FIRST = "sAMAccountType";
const std::string VORN_NONEXIST JUVO_NAMES_FIRST = "_negativeResponse";
const std::string VORN_CN_NONEXIST JUVO_NAMES_FIRST = "CN=OLVANTI NEGATIVE RESPONSE";
const std::string VORN_CN_MARKER JUVO_NAMES_FIRST = "CN=OLVANTI MARKER";
const std::string VORN_LOCAL_ACCT_MARKER JUVO_NAMES_FIRST = "CN=OLVANTI LOCAL ACCOUNT";
const std::string VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST JUVO_NAMES_FIRST =
    "_LocalAcctIncompleteResultList";
const std::string VORN_SEARCH_MARKER JUVO_NAMES_FIRST = "SearchMark";
const std::string VORN_MARKER_CATEGORY JUVO_NAMES_FIRST = "_marker";
const std::string VORN_SEARCH_LIST JUVO_NAMES_FIRST = "_searchGuidList";
const std::string VORN_SEARCH_SID_LIST JUVO_NAMES_FIRST = "_searchSidList";
const std::string VORN_SEARCH_SID_LIST_POPULATED JUVO_NAMES_FIRST = "_searchSidListPopulated";
const std::string AD_CATEGORY_SCHEMA JUVO_NAMES_FIRST = "CN=Schema,CN=Configuration";
const std::string VORN_EXT_CATEGORY JUVO_NAMES_FIRST = AD_SCP_CATEGORY;  // always the same text as its source
const std::string VORN_ZONE_CATEGORY JUVO_NAMES_FIRST = "_zone";
const std::string VORN_LAST_PREVAL_USERS JUVO_NAMES_FIRST = "_lastPrevalUsers";
const std::string VORN_COMPUTER_GROUPS JUVO_NAMES_FIRST = "_computerGroupsSidList";
const std::string VORN_CN_FOREIGN_USER JUVO_NAMES_FIRST = "CN=Foreign User,CN=One Way Trust";
const std::string VORN_FOREIGN_SERVER JUVO_NAMES_FIRST = "foreignServer:";
const std::string VORN_IS_FAKEOBJECT JUVO_NAMES_FIRST = "_FakeObject";
const std::string PRIVATE_GROUP_CN JUVO_NAMES_FIRST = "CN=AutoPrivateGroup,";
const std::string AD_ADM_DESCRIPTION JUVO_NAMES_FIRST = "adminDescription";

// ---- Authorization-manager attributes
const std::string AZ_ROLE_OPS JUVO_NAMES_FIRST = "msDS-OperationsForAzRole";
const std::string AZ_ROLE_CLASS JUVO_NAMES_FIRST = "msDS-AzRole";
const std::string AZ_ROLE_MEMBERS JUVO_NAMES_FIRST = "msDS-MembersForAzRole";
const std::string AZ_ROLE_TASKS JUVO_NAMES_FIRST = "msDS-TasksForAzRole";
const std::string AZ_APP_CLASS JUVO_NAMES_FIRST = "msDS-AzApplication";
const std::string AZ_APP_GROUP_QUERY JUVO_NAMES_FIRST = "msDS-AzLDAPQuery";
const std::string AZ_APP_GROUP_NON_MEMBERS JUVO_NAMES_FIRST = "msDS-NonMembers";
const std::string AZ_APP_DATA JUVO_NAMES_FIRST = "msDS-AzApplicationData";
const std::string AZ_APP_NAME JUVO_NAMES_FIRST = "msDS-AzApplicationName";
const std::string AZ_OP_CLASS JUVO_NAMES_FIRST = "msDS-AzOperation";
const std::string AZ_OP_ID JUVO_NAMES_FIRST = "msDS-AzOperationID";
const std::string AZ_SCOPE_CLASS JUVO_NAMES_FIRST = "msDS-AzScope";
const std::string AZ_SCOPE_NAME JUVO_NAMES_FIRST = "msDS-AzScopeName";
const std::string AZ_STORE_CLASS JUVO_NAMES_FIRST = "msDS-AzStore";
const std::string AZ_TASK_CLASS JUVO_NAMES_FIRST = "msDS-AzTask";
const std::string AZ_TASK_IS_ROLE JUVO_NAMES_FIRST = "msDS-AzTaskIsRoleDefinition";
const std::string AZ_TASK_OPS JUVO_NAMES_FIRST = "msDS-OperationsForAzTask";
const std::string AZ_TASK_OPS_BL JUVO_NAMES_FIRST = "msDS-OperationsForAzTaskBL";
const std::string AZ_TASK_TASKS JUVO_NAMES_FIRST = "msDS-TasksForAzTask";
const std::string AZ_ADMIN_MANAGER_CLASS JUVO_NAMES_FIRST = "msDS-AzAdminManager";

// ---- Directory attributes, filters and key prefixes
const std::string AD_WBEM_PATH JUVO_NAMES_FIRST = "wbemPath";
const std::string AD_WWW_HOME_PAGE JUVO_NAMES_FIRST = "wWWHomePage";
const std::string AD_DN_ONLY JUVO_NAMES_FIRST = "1.1";
const std::string AD_ALL_OBJECTS JUVO_NAMES_FIRST = "(objectclass=*)";
const std::string AD_NETLOGON JUVO_NAMES_FIRST = "netlogon";
const std::string SAM_PREFIX JUVO_NAMES_FIRST = "~:SAM:";
const std::string UPN_PREFIX JUVO_NAMES_FIRST = "~:UPN:";
const std::string ALTGUID_ATTR JUVO_NAMES_FIRST = "altGuid";

// ---- Agent attributes: expiry, shell, hashes, SID lists, CPU statistics
const std::string VORN_OBJECT_EXPIRETIME JUVO_NAMES_FIRST = "_ObjectExpireTime";
const std::string VORN_USER_REAL_SHELL JUVO_NAMES_FIRST = "_UserRealShell";
const std::string VORN_ATTRIBUTE_HASH JUVO_NAMES_FIRST = "_AttrHash";
const std::string VORN_OBJ_REFRESHED_FROM_AD JUVO_NAMES_FIRST = "_ObjRefreshedFromAD";
const std::string VORN_UNKNOWN_SIDS JUVO_NAMES_FIRST = "_unknownSidList";
const std::string VORN_UNKNOWN_SIDS_TEMP JUVO_NAMES_FIRST = "_unknownSidListTemp";
const std::string VORN_CPUSTAT_TIME JUVO_NAMES_FIRST = "_time";
const std::string VORN_CPUSTAT_USAGE JUVO_NAMES_FIRST = "_usage";
const std::string VORN_CPUSTAT_NCORE JUVO_NAMES_FIRST = "_ncore";

// ---- Map object version markers
const std::string AUTOMOUNT_MAP_VERSION JUVO_NAMES_FIRST = "$VornAutomountMapVersion1";
const std::string NETGROUP_VERSION JUVO_NAMES_FIRST = "$VornNetgroupVersion1";
const std::string NETGROUP_VERSION2 JUVO_NAMES_FIRST = "$VornNetgroupVersion2";
const std::string PROTOCOL_VERSION JUVO_NAMES_FIRST = "$VornProtocolVersion1";
const std::string RPC_VERSION JUVO_NAMES_FIRST = "$VornRpcVersion1";
const std::string HOST_VERSION JUVO_NAMES_FIRST = "$VornHostVersion1";
const std::string ETHER_VERSION JUVO_NAMES_FIRST = "$VornEtherVersion1";
const std::string NET_VERSION JUVO_NAMES_FIRST = "$VornNetVersion1";
const std::string NETMASK_VERSION JUVO_NAMES_FIRST = "$VornNetmaskVersion1";
const std::string ALIAS_VERSION JUVO_NAMES_FIRST = "$VornAliasVersion1";
const std::string SERVICE_VERSION JUVO_NAMES_FIRST = "$VornServiceVersion1";
const std::string AUUSER_VERSION JUVO_NAMES_FIRST = "$VornAuUserVersion1";
const std::string PROFATTR_VERSION JUVO_NAMES_FIRST = "$VornProfAttrVersion1";
const std::string EXECATTR_VERSION JUVO_NAMES_FIRST = "$VornExecAttrVersion1";
const std::string AUTHATTR_VERSION JUVO_NAMES_FIRST = "$VornAuthAttrVersion1";
const std::string USERATTR_VERSION JUVO_NAMES_FIRST = "$VornUserAttrVersion1";
const std::string BOOTPARAMS_VERSION JUVO_NAMES_FIRST = "$VornBootparamsVersion1";
const std::string PRINTER_VERSION JUVO_NAMES_FIRST = "$VornPrinterVersion1";
const std::string PROJECT_VERSION JUVO_NAMES_FIRST = "$VornProjectVersion1";
const std::string AUTOMOUNT_VERSION JUVO_NAMES_FIRST = "$VornAutomountVersion1";
const std::string AUTOMASTER_VERSION JUVO_NAMES_FIRST = "$VornAutomasterVersion1";

// ---- Map object version GUIDs
const std::string NETGROUP_VERSION_GUID JUVO_NAMES_FIRST = "{408ee104-1864-41fa-b346-19fed4092e68}";
const std::string PROTOCOL_VERSION_GUID JUVO_NAMES_FIRST = "{42d9118f-ed09-4a6a-b2df-083c40b73cfd}";
const std::string RPC_VERSION_GUID JUVO_NAMES_FIRST = "{c059d63d-b957-4935-a220-d4ce9e79e6a7}";
const std::string HOST_VERSION_GUID JUVO_NAMES_FIRST = "{af2f3b64-5ff3-4931-9190-e6ce928b9cdd}";
const std::string ETHER_VERSION_GUID JUVO_NAMES_FIRST = "{635bb5e7-39de-4bf2-92ff-90b1a85304eb}";
const std::string NET_VERSION_GUID JUVO_NAMES_FIRST = "{e5b7cb74-143d-44c2-bee4-b39d17dd099d}";
const std::string NETMASK_VERSION_GUID JUVO_NAMES_FIRST = "{c865eebd-8b3f-4de1-8796-1fe5422b3d14}";
const std::string ALIAS_VERSION_GUID JUVO_NAMES_FIRST = "{6824242b-211c-4959-92a5-23fee686d70d}";
const std::string SERVICE_VERSION_GUID JUVO_NAMES_FIRST = "{f03daee9-a088-4e34-bf63-177eecfcf79f}";
const std::string AUUSER_VERSION_GUID JUVO_NAMES_FIRST = "{9ad28dfc-21d1-44a5-b971-686e6ef63e17}";
const std::string PROFATTR_VERSION_GUID JUVO_NAMES_FIRST = "{11df4bb2-9d59-4636-94ab-d59fb4cb5f25}";
const std::string EXECATTR_VERSION_GUID JUVO_NAMES_FIRST = "{53ddd384-2739-415b-9c80-8579b0e7f5cd}";
const std::string AUTHATTR_VERSION_GUID JUVO_NAMES_FIRST = "{b807c0dc-953c-4fe9-a1cd-24e9a6e80f02}";
const std::string USERATTR_VERSION_GUID JUVO_NAMES_FIRST = "{f0036a76-6cf5-4d97-a311-c00f8b2db859}";
const std::string BOOTPARAMS_VERSION_GUID JUVO_NAMES_FIRST =
    "{0a1ff44d-9c71-4eb1-b215-9656ebf89849}";
const std::string PRINTER_VERSION_GUID JUVO_NAMES_FIRST = "{1817b442-b43c-4e0c-a14d-ccdecf1e4a7d}";
const std::string PROJECT_VERSION_GUID JUVO_NAMES_FIRST = "{72624fb8-085e-4daa-8824-1a70c2b7918a}";
const std::string AUTOMOUNT_VERSION_GUID JUVO_NAMES_FIRST =
    "{e3a95da0-00c7-4fd2-ae93-258f9d1db637}";
const std::string AUTOMASTER_VERSION_GUID JUVO_NAMES_FIRST =
    "{1a3597b2-a656-4326-a754-7a812eb8c132}";
const std::string GENERIC_VERSION_GUID JUVO_NAMES_FIRST = "{663f6d9b-6791-4508-9a83-99a9f415ac5c}";

// ---- AIX attribute names
const std::string AUTH1_ATTR JUVO_NAMES_FIRST = "aix.auth1";
const std::string AUTH2_ATTR JUVO_NAMES_FIRST = "aix.auth2";
const std::string REGISTRY_ATTR JUVO_NAMES_FIRST = "aix.registry";
const std::string SYSTEM_ATTR JUVO_NAMES_FIRST = "aix.SYSTEM";
const std::string ACCT_LOCKED_ATTR JUVO_NAMES_FIRST = "aix.account_locked";
const std::string EXPIRES_ATTR JUVO_NAMES_FIRST = "aix.expires";
const std::string MAXAGE_ATTR JUVO_NAMES_FIRST = "aix.maxage";
const std::string MINAGE_ATTR JUVO_NAMES_FIRST = "aix.minage";
const std::string ADMIN_ATTR JUVO_NAMES_FIRST = "aix.admin";
const std::string ADMGROUPS_ATTR JUVO_NAMES_FIRST = "aix.admgroups";
const std::string AUDITCLASSES_ATTR JUVO_NAMES_FIRST = "aix.auditclasses";
const std::string CORE_COMPRESS_ATTR JUVO_NAMES_FIRST = "aix.core_compress";
const std::string CORE_PATH_ATTR JUVO_NAMES_FIRST = "aix.core_path";
const std::string CORE_PATHNAME_ATTR JUVO_NAMES_FIRST = "aix.core_pathname";
const std::string CORE_NAMING_ATTR JUVO_NAMES_FIRST = "aix.core_naming";
const std::string CORE_NAME_ATTR JUVO_NAMES_FIRST = "aix.core_name";
const std::string DAEMON_ATTR JUVO_NAMES_FIRST = "aix.daemon";
const std::string DCE_EXPORT_ATTR JUVO_NAMES_FIRST = "aix.dce_export";
const std::string DICTIONLIST_ATTR JUVO_NAMES_FIRST = "aix.dictionlist";
const std::string MINLOWERALPHA_ATTR JUVO_NAMES_FIRST = "aix.minloweralpha";
const std::string MINUPPERALPHA_ATTR JUVO_NAMES_FIRST = "aix.minupperalpha";
const std::string MINDIGIT_ATTR JUVO_NAMES_FIRST = "aix.mindigit";
const std::string MINSPECIAL_ATTR JUVO_NAMES_FIRST = "aix.minspecialchar";
const std::string MINALPHA_ATTR JUVO_NAMES_FIRST = "aix.minalpha";
const std::string MINDIFF_ATTR JUVO_NAMES_FIRST = "aix.mindiff";
const std::string MAXREPEATS_ATTR JUVO_NAMES_FIRST = "aix.maxrepeats";
const std::string MINLEN_ATTR JUVO_NAMES_FIRST = "aix.minlen";
const std::string MINOTHER_ATTR JUVO_NAMES_FIRST = "aix.minother";
const std::string MAXEXPIRED_ATTR_ATTR JUVO_NAMES_FIRST = "aix.maxexpired";
const std::string HISTEXPIRE_ATTR_ATTR JUVO_NAMES_FIRST = "aix.histexpire";
const std::string HISTESIZE_ATTR_ATTR JUVO_NAMES_FIRST = "aix.histsize";
const std::string LOGINCHK_ATTR JUVO_NAMES_FIRST = "aix.login";
const std::string LOGINTIMES_ATTR JUVO_NAMES_FIRST = "aix.logintimes";
const std::string LOGINRETRIES_ATTR JUVO_NAMES_FIRST = "aix.loginretries";
const std::string PROJECTS_ATTR JUVO_NAMES_FIRST = "aix.projects";
const std::string PWDCHECKS_ATTR JUVO_NAMES_FIRST = "aix.pwdchecks";
const std::string PWDWARNTIME_ATTR JUVO_NAMES_FIRST = "aix.pwdwarntime";
const std::string RLOGINCHK_ATTR JUVO_NAMES_FIRST = "aix.rlogin";
const std::string TELNETCHK_ATTR JUVO_NAMES_FIRST = "aix.telnet";
const std::string SUCHK_ATTR JUVO_NAMES_FIRST = "aix.su";
const std::string SUGROUPS_ATTR JUVO_NAMES_FIRST = "aix.sugroups";
const std::string TPATH_ATTR JUVO_NAMES_FIRST = "aix.tpath";
const std::string TTY_ATTR JUVO_NAMES_FIRST = "aix.ttys";
const std::string UMASK_ATTR JUVO_NAMES_FIRST = "aix.umask";
const std::string EFS_ADMINKS_ACCESS_ATTR JUVO_NAMES_FIRST = "aix.efs_adminks_access";
const std::string EFS_CHANGE_BY_USER_ATTR JUVO_NAMES_FIRST = "aix.efs_allowksmodechangebyuser";
const std::string EFS_FILE_ALGO_ATTR JUVO_NAMES_FIRST = "aix.efs_file_algo";
const std::string EFS_KS_MODE_ATTR JUVO_NAMES_FIRST = "aix.efs_initialks_mode";
const std::string EFS_KS_ACCESS_ATTR JUVO_NAMES_FIRST = "aix.efs_keystore_access";
const std::string EFS_KS_ALGO_ATTR JUVO_NAMES_FIRST = "aix.efs_keystore_algo";
const std::string UDEFSL_ATTR JUVO_NAMES_FIRST = "aix.defsl";
const std::string UMAXSL_ATTR JUVO_NAMES_FIRST = "aix.maxsl";
const std::string UMINSL_ATTR JUVO_NAMES_FIRST = "aix.minsl";
const std::string UDEFTL_ATTR JUVO_NAMES_FIRST = "aix.deftl";
const std::string UMAXTL_ATTR JUVO_NAMES_FIRST = "aix.maxtl";
const std::string UMINTL_ATTR JUVO_NAMES_FIRST = "aix.mintl";
const std::string USL_ATTR JUVO_NAMES_FIRST = "aix.sl";
const std::string UEFFSL_ATTR JUVO_NAMES_FIRST = "aix.effsl";
const std::string UTL_ATTR JUVO_NAMES_FIRST = "aix.tl";
const std::string UEFFTL_ATTR JUVO_NAMES_FIRST = "aix.efftl";
const std::string UMAXCL_ATTR JUVO_NAMES_FIRST = "aix.maxcl";
const std::string UMINCL_ATTR JUVO_NAMES_FIRST = "aix.mincl";
const std::string CAPABILITIES_ATTR JUVO_NAMES_FIRST = "aix.capabilities";
const std::string DFLT_ROLES_ATTR JUVO_NAMES_FIRST = "aix.default_roles";
const std::string UFSIZE_ATTR JUVO_NAMES_FIRST = "aix.fsize";
const std::string UCORE_ATTR JUVO_NAMES_FIRST = "aix.core";
const std::string UCPU_ATTR JUVO_NAMES_FIRST = "aix.cpu";
const std::string UDATA_ATTR JUVO_NAMES_FIRST = "aix.data";
const std::string URSS_ATTR JUVO_NAMES_FIRST = "aix.rss";
const std::string USTACK_ATTR JUVO_NAMES_FIRST = "aix.stack";
const std::string UNOFILES_ATTR JUVO_NAMES_FIRST = "aix.nofiles";
const std::string UFSIZE_HARD_ATTR JUVO_NAMES_FIRST = "aix.fsize_hard";
const std::string UCORE_HARD_ATTR JUVO_NAMES_FIRST = "aix.core_hard";
const std::string UCPU_HARD_ATTR JUVO_NAMES_FIRST = "aix.cpu_hard";
const std::string UDATA_HARD_ATTR JUVO_NAMES_FIRST = "aix.data_hard";
const std::string URSS_HARD_ATTR JUVO_NAMES_FIRST = "aix.rss_hard";
const std::string USTACK_HARD_ATTR JUVO_NAMES_FIRST = "aix.stack_hard";
const std::string UNOFILES_HARD_ATTR JUVO_NAMES_FIRST = "aix.nofiles_hard";
const std::string UTHREADS_ATTR JUVO_NAMES_FIRST = "aix.threads";
const std::string UNPROC_ATTR JUVO_NAMES_FIRST = "aix.nproc";
const std::string UTHREADS_HARD_ATTR JUVO_NAMES_FIRST = "aix.threads_hard";
const std::string UNPROC_HARD_ATTR JUVO_NAMES_FIRST = "aix.nproc_hard";
const std::string ULIMIT_ATTR JUVO_NAMES_FIRST = "aix.limits";
const std::string SYSENV_ATTR JUVO_NAMES_FIRST = "aix.sysenv";
const std::string USRENV_ATTR JUVO_NAMES_FIRST = "aix.usrenv";
const std::string ROLES_ATTR JUVO_NAMES_FIRST = "aix.roles";
const std::string PASSWD_ATTR JUVO_NAMES_FIRST = "aix.spassword";
const std::string LASTUP_ATTR JUVO_NAMES_FIRST = "aix.lastupdate";
const std::string FLAGS_ATTR JUVO_NAMES_FIRST = "aix.flags";
const std::string LASTTIME_ATTR JUVO_NAMES_FIRST = "aix.time_last_login";
const std::string ULASTTIME_ATTR JUVO_NAMES_FIRST = "aix.time_last_unsuccessful_login";
const std::string LASTTTY_ATTR JUVO_NAMES_FIRST = "aix.tty_last_login";
const std::string ULASTTTYATTR JUVO_NAMES_FIRST = "aix.tty_last_unsuccessful_login";
const std::string LASTHOST_ATTR JUVO_NAMES_FIRST = "aix.host_last_login";
const std::string ULASTHOST_ATTR JUVO_NAMES_FIRST = "aix.host_last_unsuccessful_login";
const std::string ULOGCNT_ATTR JUVO_NAMES_FIRST = "aix.unsuccessful_login_count";
const std::string ADMS_ATTR JUVO_NAMES_FIRST = "aix.adms";

// ---- Provisioning priority and local group members
const std::string TEVRA_PRIMARYGROUP_PRIORITY JUVO_NAMES_FIRST =
    "provisioning_primarygroup_priority*";
const std::string LOCAL_GROUP_MEMBERS JUVO_NAMES_FIRST = "member";

namespace vorn {

namespace {

const NamesTable::Entry ENTRIES[] = {
    {NamesTable::SPACE_GLOBAL, "MAIN_RUN_QUEUE", &::MAIN_RUN_QUEUE},
    {NamesTable::SPACE_GLOBAL, "SECOND_RUN_QUEUE", &::SECOND_RUN_QUEUE},
    {NamesTable::SPACE_PN, "ROOT_LOGGER_NAME", &vorn::PN::ROOT_LOGGER_NAME},
    {NamesTable::SPACE_PN, "LOGGER_PROGRAM_IGNORE", &vorn::PN::LOGGER_PROGRAM_IGNORE},
    {NamesTable::SPACE_PN, "LOGGER_DESTINATION", &vorn::PN::LOGGER_DESTINATION},
    {NamesTable::SPACE_PN, "LOGGER_FACILITY", &vorn::PN::LOGGER_FACILITY},
    {NamesTable::SPACE_PN, "LOGGER_OPENLOG", &vorn::PN::LOGGER_OPENLOG},
    {NamesTable::SPACE_PN, "LOGGER_QUEUE_SIZE", &vorn::PN::LOGGER_QUEUE_SIZE},
    {NamesTable::SPACE_PN, "LOGGER_SHOW_MORE", &vorn::PN::LOGGER_SHOW_MORE},
    {NamesTable::SPACE_PN, "LOGGER_FILE_MAXCOUNT", &vorn::PN::LOGGER_FILE_MAXCOUNT},
    {NamesTable::SPACE_PN, "LOGGER_FILE_MAXSIZE", &vorn::PN::LOGGER_FILE_MAXSIZE},
    {NamesTable::SPACE_PN, "LOGGER_FILE_FLUSH_FREQUENCY", &vorn::PN::LOGGER_FILE_FLUSH_FREQUENCY},
    {NamesTable::SPACE_PN, "LOGGER_FILE_ZIP_BACKUP", &vorn::PN::LOGGER_FILE_ZIP_BACKUP},
    {NamesTable::SPACE_PN, "ROOT_MEMORY_NAME", &vorn::PN::ROOT_MEMORY_NAME},
    {NamesTable::SPACE_PN, "LOGGER_MEMORY_ENABLED", &vorn::PN::LOGGER_MEMORY_ENABLED},
    {NamesTable::SPACE_PN, "LOGGER_MEMORY_SIZE", &vorn::PN::LOGGER_MEMORY_SIZE},
    {NamesTable::SPACE_PN, "LOGGER_MEMORY_LOG_LEVEL", &vorn::PN::LOGGER_MEMORY_LOG_LEVEL},
    {NamesTable::SPACE_PN, "PAM_SET_ENV", &vorn::PN::PAM_SET_ENV},
    {NamesTable::SPACE_PN, "PAM_PWD_MSG", &vorn::PN::PAM_PWD_MSG},
    {NamesTable::SPACE_PN, "PAM_CHG_MSG", &vorn::PN::PAM_CHG_MSG},
    {NamesTable::SPACE_PN, "PAM_MUST_CHANGE_PW_MSG", &vorn::PN::PAM_MUST_CHANGE_PW_MSG},
    {NamesTable::SPACE_PN, "PAM_OLD_MSG", &vorn::PN::PAM_OLD_MSG},
    {NamesTable::SPACE_PN, "PAM_NEW_MSG", &vorn::PN::PAM_NEW_MSG},
    {NamesTable::SPACE_PN, "PAM_RENEW_MSG", &vorn::PN::PAM_RENEW_MSG},
    {NamesTable::SPACE_PN, "PAM_ACCOUNT_LOCKED_MSG", &vorn::PN::PAM_ACCOUNT_LOCKED_MSG},
    {NamesTable::SPACE_PN, "PAM_ACCT_EXPIRED_MSG", &vorn::PN::PAM_ACCT_EXPIRED_MSG},
    {NamesTable::SPACE_PN, "PAM_ACCT_DISABLED_MSG", &vorn::PN::PAM_ACCT_DISABLED_MSG},
    {NamesTable::SPACE_PN, "PAM_WORKSTATION_DENIED_MSG", &vorn::PN::PAM_WORKSTATION_DENIED_MSG},
    {NamesTable::SPACE_PN, "PAM_AUTHFAIL_MSG", &vorn::PN::PAM_AUTHFAIL_MSG},
    {NamesTable::SPACE_PN, "PAM_AUTH_CREATE_KRB5_CACHE", &vorn::PN::PAM_AUTH_CREATE_KRB5_CACHE},
    {NamesTable::SPACE_PN, "PAM_NOMATCH_MSG", &vorn::PN::PAM_NOMATCH_MSG},
    {NamesTable::SPACE_PN, "PAM_NONULL_MSG", &vorn::PN::PAM_NONULL_MSG},
    {NamesTable::SPACE_PN, "PAM_CHG_POLICY_VIOLATION_MSG", &vorn::PN::PAM_CHG_POLICY_VIOLATION_MSG},
    {NamesTable::SPACE_PN, "PAM_SKEL_DIR", &vorn::PN::PAM_SKEL_DIR},
    {NamesTable::SPACE_PN, "PAM_TREECOPY_RETRY_DELAY", &vorn::PN::PAM_TREECOPY_RETRY_DELAY},
    {NamesTable::SPACE_PN, "PAM_HOMEDIR_PERMS", &vorn::PN::PAM_HOMEDIR_PERMS},
    {NamesTable::SPACE_PN, "PAM_HOMEDIR_PERMS_RECURSIVE", &vorn::PN::PAM_HOMEDIR_PERMS_RECURSIVE},
    {NamesTable::SPACE_PN, "PAM_HOMEDIR_CREATE", &vorn::PN::PAM_HOMEDIR_CREATE},
    {NamesTable::SPACE_PN, "PAM_CREATING_HOMEDIR_MSG", &vorn::PN::PAM_CREATING_HOMEDIR_MSG},
    {NamesTable::SPACE_PN, "PAM_HOMEDIR_CREATE_HOOK", &vorn::PN::PAM_HOMEDIR_CREATE_HOOK},
    {NamesTable::SPACE_PN, "PAM_HOMEDIR_CREATE_FOLLOW_SYMLINK", &vorn::PN::PAM_HOMEDIR_CREATE_FOLLOW_SYMLINK},
    {NamesTable::SPACE_PN, "PAM_IGNORE_USERS", &vorn::PN::PAM_IGNORE_USERS},
    {NamesTable::SPACE_PN, "PAM_ALLOW_USERS", &vorn::PN::PAM_ALLOW_USERS},
    {NamesTable::SPACE_PN, "PAM_ALLOW_GROUPS", &vorn::PN::PAM_ALLOW_GROUPS},
    {NamesTable::SPACE_PN, "PAM_DENY_USERS", &vorn::PN::PAM_DENY_USERS},
    {NamesTable::SPACE_PN, "PAM_DENY_GROUPS", &vorn::PN::PAM_DENY_GROUPS},
    {NamesTable::SPACE_PN, "PAM_MUNGE_DISALLOWED_USERS", &vorn::PN::PAM_MUNGE_DISALLOWED_USERS},
    {NamesTable::SPACE_PN, "PAM_PW_WILL_EXP_MSG", &vorn::PN::PAM_PW_WILL_EXP_MSG},
    {NamesTable::SPACE_PN, "PAM_PWD_EXP_WARN", &vorn::PN::PAM_PWD_EXP_WARN},
    {NamesTable::SPACE_PN, "PAM_UID_CONFLICT", &vorn::PN::PAM_UID_CONFLICT},
    {NamesTable::SPACE_PN, "PAM_LOCAL_ACCT_CONFLICT_NAME", &vorn::PN::PAM_LOCAL_ACCT_CONFLICT_NAME},
    {NamesTable::SPACE_PN, "PAM_LOCAL_ACCT_CONFLICT_UID", &vorn::PN::PAM_LOCAL_ACCT_CONFLICT_UID},
    {NamesTable::SPACE_PN, "PAM_LOCAL_ACCT_CONFLICT_BOTH", &vorn::PN::PAM_LOCAL_ACCT_CONFLICT_BOTH},
    {NamesTable::SPACE_PN, "PAM_NO_AD_USING_LOCAL", &vorn::PN::PAM_NO_AD_USING_LOCAL},
    {NamesTable::SPACE_PN, "PAM_CREATE_K5LOGIN", &vorn::PN::PAM_CREATE_K5LOGIN},
    {NamesTable::SPACE_PN, "PAM_MAPUSER", &vorn::PN::PAM_MAPUSER},
    {NamesTable::SPACE_PN, "PAM_ALLOW_OVERRIDE", &vorn::PN::PAM_ALLOW_OVERRIDE},
    {NamesTable::SPACE_PN, "PAM_ALLOW_PW_EXPIRED_ACCESS", &vorn::PN::PAM_ALLOW_PW_EXPIRED_ACCESS},
    {NamesTable::SPACE_PN, "PAM_ALLOW_PW_EXPIRED_ACCESS_MSG", &vorn::PN::PAM_ALLOW_PW_EXPIRED_ACCESS_MSG},
    {NamesTable::SPACE_PN, "PAM_ALLOW_PW_CHANGE", &vorn::PN::PAM_ALLOW_PW_CHANGE},
    {NamesTable::SPACE_PN, "PAM_ALLOW_PW_CHANGE_MSG", &vorn::PN::PAM_ALLOW_PW_CHANGE_MSG},
    {NamesTable::SPACE_PN, "PAM_CONFIG_PRECEDING_AUTHLIBS", &vorn::PN::PAM_CONFIG_PRECEDING_AUTHLIBS},
    {NamesTable::SPACE_PN, "PAM_CONFIG_PROGRAM_IGNORE", &vorn::PN::PAM_CONFIG_PROGRAM_IGNORE},
    {NamesTable::SPACE_PN, "PAM_CONFIG_PROGRAM_CHECK", &vorn::PN::PAM_CONFIG_PROGRAM_CHECK},
    {NamesTable::SPACE_PN, "PAM_NTLM_AUTH_DOMAINS", &vorn::PN::PAM_NTLM_AUTH_DOMAINS},
    {NamesTable::SPACE_PN, "PAM_SETCRED_RESPECT_SUFFICIENT", &vorn::PN::PAM_SETCRED_RESPECT_SUFFICIENT},
    {NamesTable::SPACE_PN, "PAM_SETCRED_SUPPORT_REINITIALIZE", &vorn::PN::PAM_SETCRED_SUPPORT_REINITIALIZE},
    {NamesTable::SPACE_PN, "PAM_SETCRED_SUPPORT_REFRESH", &vorn::PN::PAM_SETCRED_SUPPORT_REFRESH},
    {NamesTable::SPACE_PN, "PAM_NONROOT_SETCRED_ALLOW", &vorn::PN::PAM_NONROOT_SETCRED_ALLOW},
    {NamesTable::SPACE_PN, "NTLM_SEPARATORS", &vorn::PN::NTLM_SEPARATORS},
    {NamesTable::SPACE_PN, "VORN_NTLM_DOMAINS", &vorn::PN::VORN_NTLM_DOMAINS},
    {NamesTable::SPACE_PN, "NTLM_VERSION", &vorn::PN::NTLM_VERSION},
    {NamesTable::SPACE_PN, "VORN_NTLM_USE_NETLOGON", &vorn::PN::VORN_NTLM_USE_NETLOGON},
    {NamesTable::SPACE_PN, "NTLM_SEND_LM_RESPONSE", &vorn::PN::NTLM_SEND_LM_RESPONSE},
    {NamesTable::SPACE_PN, "NTLM_SMB_CONN_TIMEOUT", &vorn::PN::NTLM_SMB_CONN_TIMEOUT},
    {NamesTable::SPACE_PN, "NTLM_ADNTLM_LIST_REFRESH_INTERVAL", &vorn::PN::NTLM_ADNTLM_LIST_REFRESH_INTERVAL},
    {NamesTable::SPACE_PN, "PENNIK_CHANGE_DISABLED_MSG", &vorn::PN::PENNIK_CHANGE_DISABLED_MSG},
    {NamesTable::SPACE_PN, "PENNIK_CHANGE_PERM_MSG", &vorn::PN::PENNIK_CHANGE_PERM_MSG},
    {NamesTable::SPACE_PN, "PENNIK_ACCT_DISABLED_MSG", &vorn::PN::PENNIK_ACCT_DISABLED_MSG},
    {NamesTable::SPACE_PN, "PENNIK_INVALID_USER_OR_PWD_MSG", &vorn::PN::PENNIK_INVALID_USER_OR_PWD_MSG},
    {NamesTable::SPACE_PN, "DNS_CACHE_TIMEOUT", &vorn::PN::DNS_CACHE_TIMEOUT},
    {NamesTable::SPACE_PN, "UDP_SEARCH_TIMEOUT", &vorn::PN::UDP_SEARCH_TIMEOUT},
    {NamesTable::SPACE_PN, "LDAP_BIND_TIMEOUT", &vorn::PN::LDAP_BIND_TIMEOUT},
    {NamesTable::SPACE_PN, "LDAP_SEND_TIMEOUT", &vorn::PN::LDAP_SEND_TIMEOUT},
    {NamesTable::SPACE_PN, "LDAP_RECV_TIMEOUT", &vorn::PN::LDAP_RECV_TIMEOUT},
    {NamesTable::SPACE_PN, "LDAP_USE_CNF_FILTER", &vorn::PN::LDAP_USE_CNF_FILTER},
    {NamesTable::SPACE_PN, "TRUST_SEARCH_ENABLED", &vorn::PN::TRUST_SEARCH_ENABLED},
    {NamesTable::SPACE_PN, "TRUST_SEARCH_TIMEOUT", &vorn::PN::TRUST_SEARCH_TIMEOUT},
    {NamesTable::SPACE_PN, "TRUST_SEARCH_LOCAL", &vorn::PN::TRUST_SEARCH_LOCAL},
    {NamesTable::SPACE_PN, "SKIP_UNUSED_OUTBOUND_TRUSTS", &vorn::PN::SKIP_UNUSED_OUTBOUND_TRUSTS},
    {NamesTable::SPACE_PN, "SKIP_INBOUND_TRUSTS", &vorn::PN::SKIP_INBOUND_TRUSTS},
    {NamesTable::SPACE_PN, "TRUST_EXCLUDED_DOMAINS", &vorn::PN::TRUST_EXCLUDED_DOMAINS},
    {NamesTable::SPACE_PN, "DOMAIN_BLOCK", &vorn::PN::DOMAIN_BLOCK},
    {NamesTable::SPACE_PN, "DOMAIN_ALLOW", &vorn::PN::DOMAIN_ALLOW},
    {NamesTable::SPACE_PN, "NTLM_BLOCK", &vorn::PN::NTLM_BLOCK},
    {NamesTable::SPACE_PN, "NTLM_ALLOW", &vorn::PN::NTLM_ALLOW},
    {NamesTable::SPACE_PN, "UPN_BLOCK", &vorn::PN::UPN_BLOCK},
    {NamesTable::SPACE_PN, "UPN_ALLOW", &vorn::PN::UPN_ALLOW},
    {NamesTable::SPACE_PN, "VORND_EXIT_ON_INCOMPLETE_ZH", &vorn::PN::VORND_EXIT_ON_INCOMPLETE_ZH},
    {NamesTable::SPACE_PN, "LDAP_SOCKET_CONNECT_TIMEOUT", &vorn::PN::LDAP_SOCKET_CONNECT_TIMEOUT},
    {NamesTable::SPACE_PN, "LDAP_SASL_MAXBUFSIZE", &vorn::PN::LDAP_SASL_MAXBUFSIZE},
    {NamesTable::SPACE_PN, "VORND_LUMO2_RECV_TIMEOUT", &vorn::PN::VORND_LUMO2_RECV_TIMEOUT},
    {NamesTable::SPACE_PN, "VORND_LUMO2_SEND_TIMEOUT", &vorn::PN::VORND_LUMO2_SEND_TIMEOUT},
    {NamesTable::SPACE_PN, "LDAP_PACKET_ENCRYPT", &vorn::PN::LDAP_PACKET_ENCRYPT},
    {NamesTable::SPACE_PN, "VORND_PAGED_SEARCH_MAX", &vorn::PN::VORND_PAGED_SEARCH_MAX},
    {NamesTable::SPACE_PN, "VORND_PAGED_SEARCH_MAX_CONN", &vorn::PN::VORND_PAGED_SEARCH_MAX_CONN},
    {NamesTable::SPACE_PN, "VORND_PAGED_SEARCH_WAIT_MS", &vorn::PN::VORND_PAGED_SEARCH_WAIT_MS},
    {NamesTable::SPACE_PN, "VORND_AUTOEDIT", &vorn::PN::VORND_AUTOEDIT},
    {NamesTable::SPACE_PN, "VORND_SOCKET", &vorn::PN::VORND_SOCKET},
    {NamesTable::SPACE_PN, "VORND_SOCKET2", &vorn::PN::VORND_SOCKET2},
    {NamesTable::SPACE_PN, "VORND_CLIENT_IDLE_TIMEOUT", &vorn::PN::VORND_CLIENT_IDLE_TIMEOUT},
    {NamesTable::SPACE_PN, "VORND_LISTEN_BACKLOG", &vorn::PN::VORND_LISTEN_BACKLOG},
    {NamesTable::SPACE_PN, "VORND_NUM_CLIENT_THREADS", &vorn::PN::VORND_NUM_CLIENT_THREADS},
    {NamesTable::SPACE_PN, "VORND_MAX_CLIENT_THREADS", &vorn::PN::VORND_MAX_CLIENT_THREADS},
    {NamesTable::SPACE_PN, "VORND_STACKSIZE_CLIENT_THREADS", &vorn::PN::VORND_STACKSIZE_CLIENT_THREADS},
    {NamesTable::SPACE_PN, "VORND_USE_THREAD_PRIORITY", &vorn::PN::VORND_USE_THREAD_PRIORITY},
    {NamesTable::SPACE_PN, "VORND_DATA_SEG_SIZE", &vorn::PN::VORND_DATA_SEG_SIZE},
    {NamesTable::SPACE_PN, "VORND_CLIENTS_DONE_POLL", &vorn::PN::VORND_CLIENTS_DONE_POLL},
    {NamesTable::SPACE_PN, "VORND_USE_ALL_CPUS", &vorn::PN::VORND_USE_ALL_CPUS},
    {NamesTable::SPACE_PN, "VORND_MAX_ARENA_NUMBER", &vorn::PN::VORND_MAX_ARENA_NUMBER},
    {NamesTable::SPACE_PN, "VORND_CHECK_USN", &vorn::PN::VORND_CHECK_USN},
    {NamesTable::SPACE_PN, "VORND_CACHE_EXPIRES", &vorn::PN::VORND_CACHE_EXPIRES},
    {NamesTable::SPACE_PN, "VORND_CACHE_REFRESH", &vorn::PN::VORND_CACHE_REFRESH},
    {NamesTable::SPACE_PN, "VORND_CACHE_BUFFER_MAX", &vorn::PN::VORND_CACHE_BUFFER_MAX},
    {NamesTable::SPACE_PN, "VORND_NEGATIVE_CACHE_LIFE", &vorn::PN::VORND_NEGATIVE_CACHE_LIFE},
    {NamesTable::SPACE_PN, "VORND_OBJECT_CACHE_LIFE", &vorn::PN::VORND_OBJECT_CACHE_LIFE},
    {NamesTable::SPACE_PN, "VORND_CACHE_FLUSH_INTERVAL", &vorn::PN::VORND_CACHE_FLUSH_INTERVAL},
    {NamesTable::SPACE_PN, "VORND_CACHE_FLUSH_INTERVAL_QZ", &vorn::PN::VORND_CACHE_FLUSH_INTERVAL_QZ},
    {NamesTable::SPACE_PN, "VORND_CACHE_CLEANUP_INTERVAL", &vorn::PN::VORND_CACHE_CLEANUP_INTERVAL},
    {NamesTable::SPACE_PN, "VORND_CACHE_ENCRYPT", &vorn::PN::VORND_CACHE_ENCRYPT},
    {NamesTable::SPACE_PN, "VORND_CACHE_ENCTYPE", &vorn::PN::VORND_CACHE_ENCTYPE},
    {NamesTable::SPACE_PN, "VORND_CACHE_DISABLE", &vorn::PN::VORND_CACHE_DISABLE},
    {NamesTable::SPACE_PN, "VORND_CACHE_UPN_INDEX", &vorn::PN::VORND_CACHE_UPN_INDEX},
    {NamesTable::SPACE_PN, "VORND_CACHE_USE_PREFERRED_LOGIN_DOMAINS", &vorn::PN::VORND_CACHE_USE_PREFERRED_LOGIN_DOMAINS},
    {NamesTable::SPACE_PN, "VORND_PREFERRED_LOGIN_DOMAINS", &vorn::PN::VORND_PREFERRED_LOGIN_DOMAINS},
    {NamesTable::SPACE_PN, "VORND_LOOKUP_PREFERRED_LOGIN_DOMAINS_ONLY", &vorn::PN::VORND_LOOKUP_PREFERRED_LOGIN_DOMAINS_ONLY},
    {NamesTable::SPACE_PN, "VORND_CACHE_FORCE_UPDATE_INDEX", &vorn::PN::VORND_CACHE_FORCE_UPDATE_INDEX},
    {NamesTable::SPACE_PN, "VORND_20_COMPAT", &vorn::PN::VORND_20_COMPAT},
    {NamesTable::SPACE_PN, "USE_TOKEN_GROUPS", &vorn::PN::USE_TOKEN_GROUPS},
    {NamesTable::SPACE_PN, "USE_KERBEROS_PAC", &vorn::PN::USE_KERBEROS_PAC},
    {NamesTable::SPACE_PN, "USE_KERBEROS_S4U", &vorn::PN::USE_KERBEROS_S4U},
    {NamesTable::SPACE_PN, "VORND_GET_PRIMARY_GROUP", &vorn::PN::VORND_GET_PRIMARY_GROUP},
    {NamesTable::SPACE_PN, "VORND_GET_GROUP_MEMBERSHIP", &vorn::PN::VORND_GET_GROUP_MEMBERSHIP},
    {NamesTable::SPACE_PN, "VORDN_GET_BUILTIN_GROUPS", &vorn::PN::VORDN_GET_BUILTIN_GROUPS},
    {NamesTable::SPACE_PN, "VORND_HASH_ALLOW", &vorn::PN::VORND_HASH_ALLOW},
    {NamesTable::SPACE_PN, "VORND_HASH_DENY", &vorn::PN::VORND_HASH_DENY},
    {NamesTable::SPACE_PN, "VORND_HASH_EXPIRES", &vorn::PN::VORND_HASH_EXPIRES},
    {NamesTable::SPACE_PN, "VORND_PREFER_CACHE_TO_VALIDATE", &vorn::PN::VORND_PREFER_CACHE_TO_VALIDATE},
    {NamesTable::SPACE_PN, "VORND_DUMP_CORE", &vorn::PN::VORND_DUMP_CORE},
    {NamesTable::SPACE_PN, "KRB5_PASSWD_CHECK_S_ADDRESS", &vorn::PN::KRB5_PASSWD_CHECK_S_ADDRESS},
    {NamesTable::SPACE_PN, "KRB5_USE_ADDRESSES", &vorn::PN::KRB5_USE_ADDRESSES},
    {NamesTable::SPACE_PN, "KRB5_SEND_NETBIOS_NAME", &vorn::PN::KRB5_SEND_NETBIOS_NAME},
    {NamesTable::SPACE_PN, "KRB5_EXTRA_ADDRESSES", &vorn::PN::KRB5_EXTRA_ADDRESSES},
    {NamesTable::SPACE_PN, "KRB5_MANAGED_ACCOUNTS", &vorn::PN::KRB5_MANAGED_ACCOUNTS},
    {NamesTable::SPACE_PN, "KRB5_KEYTAB_NAME", &vorn::PN::KRB5_KEYTAB_NAME},
    {NamesTable::SPACE_PN, "KRB5_SPNS", &vorn::PN::KRB5_SPNS},
    {NamesTable::SPACE_PN, "KRB5_TKT_ENCLIST", &vorn::PN::KRB5_TKT_ENCLIST},
    {NamesTable::SPACE_PN, "KRB5_PERMITTED_ENCLIST", &vorn::PN::KRB5_PERMITTED_ENCLIST},
    {NamesTable::SPACE_PN, "KRB5_TKT_ENCLIST_STRICT", &vorn::PN::KRB5_TKT_ENCLIST_STRICT},
    {NamesTable::SPACE_PN, "KRB5_PERMITTED_ENCLIST_STRICT", &vorn::PN::KRB5_PERMITTED_ENCLIST_STRICT},
    {NamesTable::SPACE_PN, "KRB5_ALLOW_WEAK_CRYPTO", &vorn::PN::KRB5_ALLOW_WEAK_CRYPTO},
    {NamesTable::SPACE_PN, "KRB5_KEYTAB_ENTRIES", &vorn::PN::KRB5_KEYTAB_ENTRIES},
    {NamesTable::SPACE_PN, "KRB5_SUPPORT_ALT_IDENTITIES", &vorn::PN::KRB5_SUPPORT_ALT_IDENTITIES},
    {NamesTable::SPACE_PN, "KRB5_KEYTAB_CLEAN_NON_FIPS_ENCTYPES", &vorn::PN::KRB5_KEYTAB_CLEAN_NON_FIPS_ENCTYPES},
    {NamesTable::SPACE_PN, "AUTOEDIT_VIA_BINARY", &vorn::PN::AUTOEDIT_VIA_BINARY},
    {NamesTable::SPACE_PN, "VORND_SUB_GROUP_USN_CHECK", &vorn::PN::VORND_SUB_GROUP_USN_CHECK},
    {NamesTable::SPACE_PN, "VORND_SFU_SCHEMA_FORCE_MSSFU30", &vorn::PN::VORND_SFU_SCHEMA_FORCE_MSSFU30},
    {NamesTable::SPACE_PN, "VORND_SCHEMA_EXTENSIONS_SEARCH_ADD_PAGED_CONTROL", &vorn::PN::VORND_SCHEMA_EXTENSIONS_SEARCH_ADD_PAGED_CONTROL},
    {NamesTable::SPACE_PN, "VORND_SCHEMA_EXTENSIONS_SEARCH_SKIP_DISPLAYNAME_FILTER", &vorn::PN::VORND_SCHEMA_EXTENSIONS_SEARCH_SKIP_DISPLAYNAME_FILTER},
    {NamesTable::SPACE_PN, "MICROSOFT_PAM_PRIV_ESCALATION_ENABLED", &vorn::PN::MICROSOFT_PAM_PRIV_ESCALATION_ENABLED},
    {NamesTable::SPACE_PN, "VORND_GROUP_IGNORE_BLOCKED_DOMAIN_MEMBERS", &vorn::PN::VORND_GROUP_IGNORE_BLOCKED_DOMAIN_MEMBERS},
    {NamesTable::SPACE_PN, "VORND_USER_TRIGGER_GROUP_REFRESH", &vorn::PN::VORND_USER_TRIGGER_GROUP_REFRESH},
    {NamesTable::SPACE_PN, "VORND_USER_TRIGGER_GROUP_REFRESH_FORCE_EXPIRE", &vorn::PN::VORND_USER_TRIGGER_GROUP_REFRESH_FORCE_EXPIRE},
    {NamesTable::SPACE_PN, "VORND_USER_TRIGGER_GROUP_REFRESH_ONLY_ZONE_GROUPS", &vorn::PN::VORND_USER_TRIGGER_GROUP_REFRESH_ONLY_ZONE_GROUPS},
    {NamesTable::SPACE_PN, "VORND_USER_FLUSH_CHANGED_PARENT_GROUPS", &vorn::PN::VORND_USER_FLUSH_CHANGED_PARENT_GROUPS},
    {NamesTable::SPACE_PN, "ACCOUNT_KEYTAB", &vorn::PN::ACCOUNT_KEYTAB},
    {NamesTable::SPACE_PN, "ACCOUNT_SPNS", &vorn::PN::ACCOUNT_SPNS},
    {NamesTable::SPACE_PN, "ACCOUNT_TKT_ENCTYPES", &vorn::PN::ACCOUNT_TKT_ENCTYPES},
    {NamesTable::SPACE_PN, "ACCOUNT_KEYTAB_ENTRIES", &vorn::PN::ACCOUNT_KEYTAB_ENTRIES},
    {NamesTable::SPACE_PN, "KRB5_PRINCIPAL", &vorn::PN::KRB5_PRINCIPAL},
    {NamesTable::SPACE_PN, "KRB5_PRINCIPAL_LOWER", &vorn::PN::KRB5_PRINCIPAL_LOWER},
    {NamesTable::SPACE_PN, "KRB5_PASSWORD_CHANGE_DAYS", &vorn::PN::KRB5_PASSWORD_CHANGE_DAYS},
    {NamesTable::SPACE_PN, "KRB5_PASSWORD_CHANGE_OFFSET_INTERVAL", &vorn::PN::KRB5_PASSWORD_CHANGE_OFFSET_INTERVAL},
    {NamesTable::SPACE_PN, "KRB5_PASSWORD_CHANGE_FACTOR", &vorn::PN::KRB5_PASSWORD_CHANGE_FACTOR},
    {NamesTable::SPACE_PN, "KRB5_PASSWORD_CHANGE_VERIFY_RETRIES", &vorn::PN::KRB5_PASSWORD_CHANGE_VERIFY_RETRIES},
    {NamesTable::SPACE_PN, "KRB5_PASSWORD_CHANGE_VERIFY_INTERVAL", &vorn::PN::KRB5_PASSWORD_CHANGE_VERIFY_INTERVAL},
    {NamesTable::SPACE_PN, "KRB5_PASSWORD_CHANGE_HOOK", &vorn::PN::KRB5_PASSWORD_CHANGE_HOOK},
    {NamesTable::SPACE_PN, "KRB5_CONFFILE_NAME", &vorn::PN::KRB5_CONFFILE_NAME},
    {NamesTable::SPACE_PN, "KRB5_CONFFILE_NAME_CUSTOM", &vorn::PN::KRB5_CONFFILE_NAME_CUSTOM},
    {NamesTable::SPACE_PN, "KRB5_VORND_AUTOEDIT", &vorn::PN::KRB5_VORND_AUTOEDIT},
    {NamesTable::SPACE_PN, "KRB5_CONF_DOMAINREALM", &vorn::PN::KRB5_CONF_DOMAINREALM},
    {NamesTable::SPACE_PN, "KRB5_CONF_DOMAINREALM_STRICT", &vorn::PN::KRB5_CONF_DOMAINREALM_STRICT},
    {NamesTable::SPACE_PN, "KRB5_CONF_DOMAINREALM_ANYSITE", &vorn::PN::KRB5_CONF_DOMAINREALM_ANYSITE},
    {NamesTable::SPACE_PN, "KRB5_CONF_REALM_ADMIN_SERVER", &vorn::PN::KRB5_CONF_REALM_ADMIN_SERVER},
    {NamesTable::SPACE_PN, "KRB5_CONF_DISABLE_PLUGIN_CCSELECT", &vorn::PN::KRB5_CONF_DISABLE_PLUGIN_CCSELECT},
    {NamesTable::SPACE_PN, "KRB5_CONF_K5LOGIN_DIR", &vorn::PN::KRB5_CONF_K5LOGIN_DIR},
    {NamesTable::SPACE_PN, "KRB5_CONF_KCM_SOCKET_PATH", &vorn::PN::KRB5_CONF_KCM_SOCKET_PATH},
    {NamesTable::SPACE_PN, "KRB5_CONF_KCM_SOCKET_PATH_SECURE_USABLE_CHECK", &vorn::PN::KRB5_CONF_KCM_SOCKET_PATH_SECURE_USABLE_CHECK},
    {NamesTable::SPACE_PN, "RANDOM_PASSWORD_GENERATE_TRY", &vorn::PN::RANDOM_PASSWORD_GENERATE_TRY},
    {NamesTable::SPACE_PN, "RANDOM_PASSWORD_COMPLEXITY_PATTERN", &vorn::PN::RANDOM_PASSWORD_COMPLEXITY_PATTERN},
    {NamesTable::SPACE_PN, "RANDOM_PASSWORD_LENGTH_MIN", &vorn::PN::RANDOM_PASSWORD_LENGTH_MIN},
    {NamesTable::SPACE_PN, "RANDOM_PASSWORD_LENGTH_MAX", &vorn::PN::RANDOM_PASSWORD_LENGTH_MAX},
    {NamesTable::SPACE_PN, "KRB5_JOIN_CONFFILE_NAME", &vorn::PN::KRB5_JOIN_CONFFILE_NAME},
    {NamesTable::SPACE_PN, "KRB5_CONF_UPDATE_INTERVAL", &vorn::PN::KRB5_CONF_UPDATE_INTERVAL},
    {NamesTable::SPACE_PN, "KRB5_CONF_UPDATE_FAIL_INTERVAL", &vorn::PN::KRB5_CONF_UPDATE_FAIL_INTERVAL},
    {NamesTable::SPACE_PN, "VORND_DC_SWITCH_UPDATE_KRB5_CONF", &vorn::PN::VORND_DC_SWITCH_UPDATE_KRB5_CONF},
    {NamesTable::SPACE_PN, "KRB5_FORWARDABLE_USER_TGTS", &vorn::PN::KRB5_FORWARDABLE_USER_TGTS},
    {NamesTable::SPACE_PN, "KRB5_CCACHE_FILE_NAME", &vorn::PN::KRB5_CCACHE_FILE_NAME},
    {NamesTable::SPACE_PN, "KRB5_PERMIT_DNS_SPN_LOOKUPS", &vorn::PN::KRB5_PERMIT_DNS_SPN_LOOKUPS},
    {NamesTable::SPACE_PN, "KRB5_CCACHE_TYPE", &vorn::PN::KRB5_CCACHE_TYPE},
    {NamesTable::SPACE_PN, "KRB5_FAKE_W2K_KVNO", &vorn::PN::KRB5_FAKE_W2K_KVNO},
    {NamesTable::SPACE_PN, "KRB5_FORCE_TCP", &vorn::PN::KRB5_FORCE_TCP},
    {NamesTable::SPACE_PN, "KRB5_UDP_PREF_LIMIT", &vorn::PN::KRB5_UDP_PREF_LIMIT},
    {NamesTable::SPACE_PN, "KRB5_DNSLOOKUPKDC", &vorn::PN::KRB5_DNSLOOKUPKDC},
    {NamesTable::SPACE_PN, "KRB5_DNSLOOKUPREALM", &vorn::PN::KRB5_DNSLOOKUPREALM},
    {NamesTable::SPACE_PN, "KRB5_KDCTIMESYNC", &vorn::PN::KRB5_KDCTIMESYNC},
    {NamesTable::SPACE_PN, "KRB5_INFINITE_RENEWAL", &vorn::PN::KRB5_INFINITE_RENEWAL},
    {NamesTable::SPACE_PN, "KRB5_VERIFY_CREDENTIALS", &vorn::PN::KRB5_VERIFY_CREDENTIALS},
    {NamesTable::SPACE_PN, "KRB5_PAC_VALIDATION", &vorn::PN::KRB5_PAC_VALIDATION},
    {NamesTable::SPACE_PN, "KRB5_ALLOW_WEAK_KEYS", &vorn::PN::KRB5_ALLOW_WEAK_KEYS},
    {NamesTable::SPACE_PN, "KRB5_UNIQUE_CACHE_FILES", &vorn::PN::KRB5_UNIQUE_CACHE_FILES},
    {NamesTable::SPACE_PN, "KRB5_CACHE_FILE_NAME_COMPAT", &vorn::PN::KRB5_CACHE_FILE_NAME_COMPAT},
    {NamesTable::SPACE_PN, "ZAV_DEFAULT_SCHEMA", &vorn::PN::ZAV_DEFAULT_SCHEMA},
    {NamesTable::SPACE_PN, "NSS_NOLOGIN_SHELL", &vorn::PN::NSS_NOLOGIN_SHELL},
    {NamesTable::SPACE_PN, "NSS_EMERGENCY_SHELL_ENABLED", &vorn::PN::NSS_EMERGENCY_SHELL_ENABLED},
    {NamesTable::SPACE_PN, "NSS_NO_GROUP_MEMBERS", &vorn::PN::NSS_NO_GROUP_MEMBERS},
    {NamesTable::SPACE_PN, "NSS_USER_IGNORE_ALL", &vorn::PN::NSS_USER_IGNORE_ALL},
    {NamesTable::SPACE_PN, "NSS_USER_IGNORE", &vorn::PN::NSS_USER_IGNORE},
    {NamesTable::SPACE_PN, "NSS_GROUP_IGNORE", &vorn::PN::NSS_GROUP_IGNORE},
    {NamesTable::SPACE_PN, "NSS_UID_IGNORE", &vorn::PN::NSS_UID_IGNORE},
    {NamesTable::SPACE_PN, "NSS_GID_IGNORE", &vorn::PN::NSS_GID_IGNORE},
    {NamesTable::SPACE_PN, "NSS_PROGRAM_IGNORE", &vorn::PN::NSS_PROGRAM_IGNORE},
    {NamesTable::SPACE_PN, "LAM_ATTRIBUTES_USER_IGNORE", &vorn::PN::LAM_ATTRIBUTES_USER_IGNORE},
    {NamesTable::SPACE_PN, "LAM_ATTRIBUTES_GROUP_IGNORE", &vorn::PN::LAM_ATTRIBUTES_GROUP_IGNORE},
    {NamesTable::SPACE_PN, "LAM_ATTRIBUTES_SYSTEM_IGNORE", &vorn::PN::LAM_ATTRIBUTES_SYSTEM_IGNORE},
    {NamesTable::SPACE_PN, "NSS_SQUASH_ROOT", &vorn::PN::NSS_SQUASH_ROOT},
    {NamesTable::SPACE_PN, "NSS_MINUID", &vorn::PN::NSS_MINUID},
    {NamesTable::SPACE_PN, "NSS_MINGID", &vorn::PN::NSS_MINGID},
    {NamesTable::SPACE_PN, "NSS_NOBODY_USER", &vorn::PN::NSS_NOBODY_USER},
    {NamesTable::SPACE_PN, "NSS_NOBODY_GROUP", &vorn::PN::NSS_NOBODY_GROUP},
    {NamesTable::SPACE_PN, "NSS_NOBODY_UID", &vorn::PN::NSS_NOBODY_UID},
    {NamesTable::SPACE_PN, "NSS_NOBODY_GID", &vorn::PN::NSS_NOBODY_GID},
    {NamesTable::SPACE_PN, "NSS_PASSWD_OVERRIDE", &vorn::PN::NSS_PASSWD_OVERRIDE},
    {NamesTable::SPACE_PN, "NSS_GROUP_OVERRIDE", &vorn::PN::NSS_GROUP_OVERRIDE},
    {NamesTable::SPACE_PN, "NSS_PASSWD_INFO_HIDE", &vorn::PN::NSS_PASSWD_INFO_HIDE},
    {NamesTable::SPACE_PN, "NSS_PASSWD_HASH", &vorn::PN::NSS_PASSWD_HASH},
    {NamesTable::SPACE_PN, "NSS_GECOS_ATTR", &vorn::PN::NSS_GECOS_ATTR},
    {NamesTable::SPACE_PN, "NSS_SPLIT_GROUPS", &vorn::PN::NSS_SPLIT_GROUPS},
    {NamesTable::SPACE_PN, "NSS_SPECIALCASE_SMBD", &vorn::PN::NSS_SPECIALCASE_SMBD},
    {NamesTable::SPACE_PN, "NSS_PASSWD_OVERRIDE_PRIMARY_GROUP_ONLY", &vorn::PN::NSS_PASSWD_OVERRIDE_PRIMARY_GROUP_ONLY},
    {NamesTable::SPACE_PN, "NSS_PASSWD_OVERRIDE_GID_OVRD_IGNORE", &vorn::PN::NSS_PASSWD_OVERRIDE_GID_OVRD_IGNORE},
    {NamesTable::SPACE_PN, "NSS_ALIAS_SOURCE", &vorn::PN::NSS_ALIAS_SOURCE},
    {NamesTable::SPACE_PN, "SMARTCARD_NAME_MAPPING", &vorn::PN::SMARTCARD_NAME_MAPPING},
    {NamesTable::SPACE_PN, "SMARTCARD_PKCS11_MODULE", &vorn::PN::SMARTCARD_PKCS11_MODULE},
    {NamesTable::SPACE_PN, "SMARTCARD_PIN_CACHING_DISABLE", &vorn::PN::SMARTCARD_PIN_CACHING_DISABLE},
    {NamesTable::SPACE_PN, "SMARTCARD_LOGIN_SVC_ACCOUNTS", &vorn::PN::SMARTCARD_LOGIN_SVC_ACCOUNTS},
    {NamesTable::SPACE_PN, "NSS_RUNTIME_VAR", &vorn::PN::NSS_RUNTIME_VAR},
    {NamesTable::SPACE_PN, "NSS_RUNTIME_DEFAULTVALUE_VAR", &vorn::PN::NSS_RUNTIME_DEFAULTVALUE_VAR},
    {NamesTable::SPACE_PN, "LAM_MAX_USER_COUNT", &vorn::PN::LAM_MAX_USER_COUNT},
    {NamesTable::SPACE_PN, "LAM_MAX_GROUP_COUNT", &vorn::PN::LAM_MAX_GROUP_COUNT},
    {NamesTable::SPACE_PN, "LAM_PROGRAM_NOTCOMPLIANT", &vorn::PN::LAM_PROGRAM_NOTCOMPLIANT},
    {NamesTable::SPACE_PN, "AM_METHOD_VERSION", &vorn::PN::AM_METHOD_VERSION},
    {NamesTable::SPACE_PN, "LAM_ATTR_LOGIN_OVERRIDE", &vorn::PN::LAM_ATTR_LOGIN_OVERRIDE},
    {NamesTable::SPACE_PN, "LAM_ATTR_SYSTEM_OVERRIDE", &vorn::PN::LAM_ATTR_SYSTEM_OVERRIDE},
    {NamesTable::SPACE_PN, "KRB5_CACHE_RENEW_INTERVAL", &vorn::PN::KRB5_CACHE_RENEW_INTERVAL},
    {NamesTable::SPACE_PN, "KRB5_CACHE_POSTRENEWAL", &vorn::PN::KRB5_CACHE_POSTRENEWAL},
    {NamesTable::SPACE_PN, "KRB5_CACHE_RENEW_EXCLUSION", &vorn::PN::KRB5_CACHE_RENEW_EXCLUSION},
    {NamesTable::SPACE_PN, "PREFERRED_SITE", &vorn::PN::PREFERRED_SITE},
    {NamesTable::SPACE_PN, "LOOKUP_SITES", &vorn::PN::LOOKUP_SITES},
    {NamesTable::SPACE_PN, "NEXT_CLOSEST_SITE_LOOKUP_ENABLED", &vorn::PN::NEXT_CLOSEST_SITE_LOOKUP_ENABLED},
    {NamesTable::SPACE_PN, "BINDING_REFRESH_INTERVAL", &vorn::PN::BINDING_REFRESH_INTERVAL},
    {NamesTable::SPACE_PN, "BINDING_REFRESH_FORCE", &vorn::PN::BINDING_REFRESH_FORCE},
    {NamesTable::SPACE_PN, "BINDING_AGING_INTERVAL", &vorn::PN::BINDING_AGING_INTERVAL},
    {NamesTable::SPACE_PN, "BINDING_DC_FAILOVER_DELAY", &vorn::PN::BINDING_DC_FAILOVER_DELAY},
    {NamesTable::SPACE_PN, "MAX_BINDING_AGE", &vorn::PN::MAX_BINDING_AGE},
    {NamesTable::SPACE_PN, "UPDATEOS_INTERVAL", &vorn::PN::UPDATEOS_INTERVAL},
    {NamesTable::SPACE_PN, "PREVALIDATE_INTERVAL", &vorn::PN::PREVALIDATE_INTERVAL},
    {NamesTable::SPACE_PN, "PREVALIDATE_SERVICE", &vorn::PN::PREVALIDATE_SERVICE},
    {NamesTable::SPACE_PN, "PREVALIDATE_ALLOW_USERS", &vorn::PN::PREVALIDATE_ALLOW_USERS},
    {NamesTable::SPACE_PN, "PREVALIDATE_ALLOW_GROUPS", &vorn::PN::PREVALIDATE_ALLOW_GROUPS},
    {NamesTable::SPACE_PN, "PREVALIDATE_DENY_USERS", &vorn::PN::PREVALIDATE_DENY_USERS},
    {NamesTable::SPACE_PN, "PREVALIDATE_DENY_GROUPS", &vorn::PN::PREVALIDATE_DENY_GROUPS},
    {NamesTable::SPACE_PN, "AZMAN_REFRESH_INTERVAL", &vorn::PN::AZMAN_REFRESH_INTERVAL},
    {NamesTable::SPACE_PN, "QZ_REFRESH_INTERVAL", &vorn::PN::QZ_REFRESH_INTERVAL},
    {NamesTable::SPACE_PN, "DNS_REFRESH_INTERVAL", &vorn::PN::DNS_REFRESH_INTERVAL},
    {NamesTable::SPACE_PN, "ALT_UPN_UPDATE_INTERVAL", &vorn::PN::ALT_UPN_UPDATE_INTERVAL},
    {NamesTable::SPACE_PN, "ZONE_NAME", &vorn::PN::ZONE_NAME},
    {NamesTable::SPACE_PN, "ZAV_WATCH_ENABLED", &vorn::PN::ZAV_WATCH_ENABLED},
    {NamesTable::SPACE_PN, "VORND_WATCH_CHECK_TIMEOUT", &vorn::PN::VORND_WATCH_CHECK_TIMEOUT},
    {NamesTable::SPACE_PN, "VORND_WATCH_CHECK_FREQUENCY", &vorn::PN::VORND_WATCH_CHECK_FREQUENCY},
    {NamesTable::SPACE_PN, "VORND_WATCH_DEATH_TIMEOUT", &vorn::PN::VORND_WATCH_DEATH_TIMEOUT},
    {NamesTable::SPACE_PN, "VORND_WATCH_STARTUP_DELAY", &vorn::PN::VORND_WATCH_STARTUP_DELAY},
    {NamesTable::SPACE_PN, "VORND_WATCH_MARKER_FILE_DELAY", &vorn::PN::VORND_WATCH_MARKER_FILE_DELAY},
    {NamesTable::SPACE_PN, "VORND_WATCH_RETRY_MAX", &vorn::PN::VORND_WATCH_RETRY_MAX},
    {NamesTable::SPACE_PN, "ZAV_WATCH_FLUSH", &vorn::PN::ZAV_WATCH_FLUSH},
    {NamesTable::SPACE_PN, "VORND_WATCH_CACHE_CHECK_TIMEOUT", &vorn::PN::VORND_WATCH_CACHE_CHECK_TIMEOUT},
    {NamesTable::SPACE_PN, "VORND_WATCH_CPU_USAGE_INFO_THRESHOLD", &vorn::PN::VORND_WATCH_CPU_USAGE_INFO_THRESHOLD},
    {NamesTable::SPACE_PN, "VORND_WATCH_CPU_USAGE_WARNING_THRESHOLD", &vorn::PN::VORND_WATCH_CPU_USAGE_WARNING_THRESHOLD},
    {NamesTable::SPACE_PN, "CLASSICZONE_AUDITLEVEL", &vorn::PN::CLASSICZONE_AUDITLEVEL},
    {NamesTable::SPACE_PN, "FORCE_GET_SALT", &vorn::PN::FORCE_GET_SALT},
    {NamesTable::SPACE_PN, "LUMO_CONNECT_TIMEOUT", &vorn::PN::LUMO_CONNECT_TIMEOUT},
    {NamesTable::SPACE_PN, "LUMO_TIMEOUT", &vorn::PN::LUMO_TIMEOUT},
    {NamesTable::SPACE_PN, "LUMO_SESSION_TIMEOUT", &vorn::PN::LUMO_SESSION_TIMEOUT},
    {NamesTable::SPACE_PN, "LUMO_SESSION_LOOP_TIMEOUT", &vorn::PN::LUMO_SESSION_LOOP_TIMEOUT},
    {NamesTable::SPACE_PN, "NUM_USER_OBJS", &vorn::PN::NUM_USER_OBJS},
    {NamesTable::SPACE_PN, "CRED_EXPIRATION_INTERVAL", &vorn::PN::CRED_EXPIRATION_INTERVAL},
    {NamesTable::SPACE_PN, "CREATE_KRB5_CREDS_PROG_BLACKLIST", &vorn::PN::CREATE_KRB5_CREDS_PROG_BLACKLIST},
    {NamesTable::SPACE_PN, "GP_MAPPERS_UMASK", &vorn::PN::GP_MAPPERS_UMASK},
    {NamesTable::SPACE_PN, "GP_MAPPERS_RUNMAPPERS", &vorn::PN::GP_MAPPERS_RUNMAPPERS},
    {NamesTable::SPACE_PN, "GP_MAPPERS_TIMEOUT", &vorn::PN::GP_MAPPERS_TIMEOUT},
    {NamesTable::SPACE_PN, "GP_MACHINE_MAPPERS", &vorn::PN::GP_MACHINE_MAPPERS},
    {NamesTable::SPACE_PN, "GP_USER_MAPPERS", &vorn::PN::GP_USER_MAPPERS},
    {NamesTable::SPACE_PN, "GP_MACHINE_MAPPERS_DIR", &vorn::PN::GP_MACHINE_MAPPERS_DIR},
    {NamesTable::SPACE_PN, "GP_USER_MAPPERS_DIR", &vorn::PN::GP_USER_MAPPERS_DIR},
    {NamesTable::SPACE_PN, "GP_MAPPERS_ERROR_FILE", &vorn::PN::GP_MAPPERS_ERROR_FILE},
    {NamesTable::SPACE_PN, "GP_MAPPERS_DOMAINREALM_FILE", &vorn::PN::GP_MAPPERS_DOMAINREALM_FILE},
    {NamesTable::SPACE_PN, "GP_MACHINE_REGISTRY", &vorn::PN::GP_MACHINE_REGISTRY},
    {NamesTable::SPACE_PN, "GP_USER_REGISTRY", &vorn::PN::GP_USER_REGISTRY},
    {NamesTable::SPACE_PN, "GP_REFRESH_DISABLED", &vorn::PN::GP_REFRESH_DISABLED},
    {NamesTable::SPACE_PN, "GP_ALL_DISABLED", &vorn::PN::GP_ALL_DISABLED},
    {NamesTable::SPACE_PN, "GP_MACHINE_DISABLED", &vorn::PN::GP_MACHINE_DISABLED},
    {NamesTable::SPACE_PN, "GP_USER_DISABLED", &vorn::PN::GP_USER_DISABLED},
    {NamesTable::SPACE_PN, "GP_POLICY_MERGE", &vorn::PN::GP_POLICY_MERGE},
    {NamesTable::SPACE_PN, "GP_USER_LOGIN_RUN", &vorn::PN::GP_USER_LOGIN_RUN},
    {NamesTable::SPACE_PN, "GP_USER_IGNORE_ERRORS", &vorn::PN::GP_USER_IGNORE_ERRORS},
    {NamesTable::SPACE_PN, "GP_WAIT_FOR_MACHINE_POLICY", &vorn::PN::GP_WAIT_FOR_MACHINE_POLICY},
    {NamesTable::SPACE_PN, "GP_DISK_SPACE_MIN", &vorn::PN::GP_DISK_SPACE_MIN},
    {NamesTable::SPACE_PN, "GP_DISK_SPACE_CHECK_FOLDERS", &vorn::PN::GP_DISK_SPACE_CHECK_FOLDERS},
    {NamesTable::SPACE_PN, "USE_USER_CRED_FOR_USER_POLICY", &vorn::PN::USE_USER_CRED_FOR_USER_POLICY},
    {NamesTable::SPACE_PN, "SNTP_ENABLED", &vorn::PN::SNTP_ENABLED},
    {NamesTable::SPACE_PN, "SNTP_POLL", &vorn::PN::SNTP_POLL},
    {NamesTable::SPACE_PN, "DNS_BLOCK", &vorn::PN::DNS_BLOCK},
    {NamesTable::SPACE_PN, "NETLOGON_PKT_SEC_TYPE", &vorn::PN::NETLOGON_PKT_SEC_TYPE},
    {NamesTable::SPACE_PN, "NETLOGON_PKT_SEC_LEVEL_SCHANNEL", &vorn::PN::NETLOGON_PKT_SEC_LEVEL_SCHANNEL},
    {NamesTable::SPACE_PN, "NETLOGON_CACHE_CONNECTION", &vorn::PN::NETLOGON_CACHE_CONNECTION},
    {NamesTable::SPACE_PN, "NETLOGON_CACHE_CONN_TIMEOUT", &vorn::PN::NETLOGON_CACHE_CONN_TIMEOUT},
    {NamesTable::SPACE_PN, "NETLOGON_RETRY_CONNECT_TIME", &vorn::PN::NETLOGON_RETRY_CONNECT_TIME},
    {NamesTable::SPACE_PN, "NETLOGON_BENIGN_ERRORS", &vorn::PN::NETLOGON_BENIGN_ERRORS},
    {NamesTable::SPACE_PN, "RPCSEC_SEC_LEVEL", &vorn::PN::RPCSEC_SEC_LEVEL},
    {NamesTable::SPACE_PN, "SMB_NEGOTIATE_SMB2", &vorn::PN::SMB_NEGOTIATE_SMB2},
    {NamesTable::SPACE_PN, "IGNORE_USERS", &vorn::PN::IGNORE_USERS},
    {NamesTable::SPACE_PN, "JOIN_PRELOAD_CACHE_TIMEOUT", &vorn::PN::JOIN_PRELOAD_CACHE_TIMEOUT},
    {NamesTable::SPACE_PN, "JOIN_KELVARD_POLL_TIME", &vorn::PN::JOIN_KELVARD_POLL_TIME},
    {NamesTable::SPACE_PN, "JOIN_KELVARD_WAIT_TIME", &vorn::PN::JOIN_KELVARD_WAIT_TIME},
    {NamesTable::SPACE_PN, "JOIN_SAMACCOUNTNAME_LENGTH", &vorn::PN::JOIN_SAMACCOUNTNAME_LENGTH},
    {NamesTable::SPACE_PN, "KRB5CC_CLEAN", &vorn::PN::KRB5CC_CLEAN},
    {NamesTable::SPACE_PN, "KRB5CC_CLEAN_INTERVAL", &vorn::PN::KRB5CC_CLEAN_INTERVAL},
    {NamesTable::SPACE_PN, "KRB5CC_CLEAN_PAM", &vorn::PN::KRB5CC_CLEAN_PAM},
    {NamesTable::SPACE_PN, "KRB5CC_CLEAN_EXCLUSION", &vorn::PN::KRB5CC_CLEAN_EXCLUSION},
    {NamesTable::SPACE_PN, "KRB5CC_CLEAN_FORCE_MAX", &vorn::PN::KRB5CC_CLEAN_FORCE_MAX},
    {NamesTable::SPACE_PN, "KRB5CC_TYPE", &vorn::PN::KRB5CC_TYPE},
    {NamesTable::SPACE_PN, "OPENLDAP_LOGGING_ENABLED", &vorn::PN::OPENLDAP_LOGGING_ENABLED},
    {NamesTable::SPACE_PN, "OPENLDAP_LOGGING_LEVEL", &vorn::PN::OPENLDAP_LOGGING_LEVEL},
    {NamesTable::SPACE_PN, "KRB5_LOGGING_ENABLED", &vorn::PN::KRB5_LOGGING_ENABLED},
    {NamesTable::SPACE_PN, "SAMBA_SYNC", &vorn::PN::SAMBA_SYNC},
    {NamesTable::SPACE_PN, "SAMBA_BASE_PATH", &vorn::PN::SAMBA_BASE_PATH},
    {NamesTable::SPACE_PN, "SAMBA_VERSION", &vorn::PN::SAMBA_VERSION},
    {NamesTable::SPACE_PN, "SAMBA_LIBTDB_PATH", &vorn::PN::SAMBA_LIBTDB_PATH},
    {NamesTable::SPACE_PN, "SAMBA_INTEROP_USELIBTDB", &vorn::PN::SAMBA_INTEROP_USELIBTDB},
    {NamesTable::SPACE_PN, "MAC_DSPLUGIN_LUMO_SESSIONS", &vorn::PN::MAC_DSPLUGIN_LUMO_SESSIONS},
    {NamesTable::SPACE_PN, "MAC_DSPLUGIN_LUMO_SESSIONS_TIMEOUT", &vorn::PN::MAC_DSPLUGIN_LUMO_SESSIONS_TIMEOUT},
    {NamesTable::SPACE_PN, "MAC_DSPLUGIN_USERRECORD_DISTINGUISHEDNAME", &vorn::PN::MAC_DSPLUGIN_USERRECORD_DISTINGUISHEDNAME},
    {NamesTable::SPACE_PN, "MAC_KERBEROS_USE_OSX_CCACHE", &vorn::PN::MAC_KERBEROS_USE_OSX_CCACHE},
    {NamesTable::SPACE_PN, "MAC_AUTOEDIT_DSPLUGIN", &vorn::PN::MAC_AUTOEDIT_DSPLUGIN},
    {NamesTable::SPACE_PN, "MAC_AUTOEDIT_ODMODULE", &vorn::PN::MAC_AUTOEDIT_ODMODULE},
    {NamesTable::SPACE_PN, "MAC_AUTOEDIT_DISABLE_APPLE_PLUGIN", &vorn::PN::MAC_AUTOEDIT_DISABLE_APPLE_PLUGIN},
    {NamesTable::SPACE_PN, "MAC_NETWORK_HOME_PROTOCOL", &vorn::PN::MAC_NETWORK_HOME_PROTOCOL},
    {NamesTable::SPACE_PN, "MAC_DSPLUGIN_PWCACHE_LIFETIME", &vorn::PN::MAC_DSPLUGIN_PWCACHE_LIFETIME},
    {NamesTable::SPACE_PN, "MAC_DSPLUGIN_SEARCH_NO_PAGED", &vorn::PN::MAC_DSPLUGIN_SEARCH_NO_PAGED},
    {NamesTable::SPACE_PN, "MAC_DSPLUGIN_SEARCH_LOOKUP_DISPLAYNAME", &vorn::PN::MAC_DSPLUGIN_SEARCH_LOOKUP_DISPLAYNAME},
    {NamesTable::SPACE_PN, "MAC_DSPLUGIN_SEARCH_REMOVE_LEADINGASTERISK", &vorn::PN::MAC_DSPLUGIN_SEARCH_REMOVE_LEADINGASTERISK},
    {NamesTable::SPACE_PN, "MAC_SMARTCARD_LOGIN_FORCE", &vorn::PN::MAC_SMARTCARD_LOGIN_FORCE},
    {NamesTable::SPACE_PN, "MAC_GROUP_MEMBERSHIP_EXPANSION", &vorn::PN::MAC_GROUP_MEMBERSHIP_EXPANSION},
    {NamesTable::SPACE_PN, "MAC_GROUP_NAME_PREPEND_NTLM_DOMAIN", &vorn::PN::MAC_GROUP_NAME_PREPEND_NTLM_DOMAIN},
    {NamesTable::SPACE_PN, "MAC_MAP_HOME_TO_USERS", &vorn::PN::MAC_MAP_HOME_TO_USERS},
    {NamesTable::SPACE_PN, "LOCKOUT_ALLOW_OFFLINE_LOGIN", &vorn::PN::LOCKOUT_ALLOW_OFFLINE_LOGIN},
    {NamesTable::SPACE_PN, "MAX_PW_AGE", &vorn::PN::MAX_PW_AGE},
    {NamesTable::SPACE_PN, "MIN_PW_AGE", &vorn::PN::MIN_PW_AGE},
    {NamesTable::SPACE_PN, "LOCKOUT_BADCOUNT", &vorn::PN::LOCKOUT_BADCOUNT},
    {NamesTable::SPACE_PN, "LOCKOUT_DURATION", &vorn::PN::LOCKOUT_DURATION},
    {NamesTable::SPACE_PN, "LDAPPROXY_RFC2307", &vorn::PN::LDAPPROXY_RFC2307},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_RIDS", &vorn::PN::AUTO_SCHEMA_RIDS},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_APPLE_SCHEME", &vorn::PN::AUTO_SCHEMA_APPLE_SCHEME},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_FIRST_UID", &vorn::PN::AUTO_SCHEMA_FIRST_UID},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_FIRST_GID", &vorn::PN::AUTO_SCHEMA_FIRST_GID},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_PRIMARY_GID", &vorn::PN::AUTO_SCHEMA_PRIMARY_GID},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_SHELL", &vorn::PN::AUTO_SCHEMA_SHELL},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_HOMEDIR", &vorn::PN::AUTO_SCHEMA_HOMEDIR},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_HOMEDIR_ILLEGAL_CHARS", &vorn::PN::AUTO_SCHEMA_HOMEDIR_ILLEGAL_CHARS},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_USE_ADHOMEDIR", &vorn::PN::AUTO_SCHEMA_USE_ADHOMEDIR},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_REMOTE_FILE_SERVICE", &vorn::PN::AUTO_SCHEMA_REMOTE_FILE_SERVICE},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_NAME_FORMAT", &vorn::PN::AUTO_SCHEMA_NAME_FORMAT},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_DOMAIN_PREFIX", &vorn::PN::AUTO_SCHEMA_DOMAIN_PREFIX},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_PRIVATE_GROUP", &vorn::PN::AUTO_SCHEMA_PRIVATE_GROUP},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_ITERATE_CACHE", &vorn::PN::AUTO_SCHEMA_ITERATE_CACHE},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_SEARCH_RETURN_MAX", &vorn::PN::AUTO_SCHEMA_SEARCH_RETURN_MAX},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_NAME_LOWER", &vorn::PN::AUTO_SCHEMA_NAME_LOWER},
    {NamesTable::SPACE_PN, "UNIX_NAME_DISALLOW_CHARS", &vorn::PN::UNIX_NAME_DISALLOW_CHARS},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_SUBSTITUTE_CHARS", &vorn::PN::AUTO_SCHEMA_SUBSTITUTE_CHARS},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_MAX_UNIX_NAME_LENGTH", &vorn::PN::AUTO_SCHEMA_MAX_UNIX_NAME_LENGTH},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_ALLOW_USERS", &vorn::PN::AUTO_SCHEMA_ALLOW_USERS},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_ALLOW_GROUPS", &vorn::PN::AUTO_SCHEMA_ALLOW_GROUPS},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_GROUPS", &vorn::PN::AUTO_SCHEMA_GROUPS},
    {NamesTable::SPACE_PN, "AUTO_SCHEMA_SEARCH_MAP_UNIXNAME_TO_CN", &vorn::PN::AUTO_SCHEMA_SEARCH_MAP_UNIXNAME_TO_CN},
    {NamesTable::SPACE_PN, "VORND_DATADIR_CHECK_INTERVAL", &vorn::PN::VORND_DATADIR_CHECK_INTERVAL},
    {NamesTable::SPACE_PN, "VORND_DATADIR_FULL_WARN_LEVEL", &vorn::PN::VORND_DATADIR_FULL_WARN_LEVEL},
    {NamesTable::SPACE_PN, "SFU_DOMAIN_LIST", &vorn::PN::SFU_DOMAIN_LIST},
    {NamesTable::SPACE_PN, "KELVARD_ALT_UPN", &vorn::PN::KELVARD_ALT_UPN},
    {NamesTable::SPACE_PN, "FEDDICK_ENABLED", &vorn::PN::FEDDICK_ENABLED},
    {NamesTable::SPACE_PN, "FEDDICK_CMD", &vorn::PN::FEDDICK_CMD},
    {NamesTable::SPACE_PN, "FEDDICK_ERROR_FILE", &vorn::PN::FEDDICK_ERROR_FILE},
    {NamesTable::SPACE_PN, "FEDDICK_TCP_TIMEOUT", &vorn::PN::FEDDICK_TCP_TIMEOUT},
    {NamesTable::SPACE_PN, "LOCAL_GROUP_FILE", &vorn::PN::LOCAL_GROUP_FILE},
    {NamesTable::SPACE_PN, "MERGE_LOCAL_GROUP", &vorn::PN::MERGE_LOCAL_GROUP},
    {NamesTable::SPACE_PN, "ZONED_GROUP_COUNT", &vorn::PN::ZONED_GROUP_COUNT},
    {NamesTable::SPACE_PN, "USING_PRIVATE_GROUPS", &vorn::PN::USING_PRIVATE_GROUPS},
    {NamesTable::SPACE_PN, "VORND_FEDDICK_WAIT_TIME", &vorn::PN::VORND_FEDDICK_WAIT_TIME},
    {NamesTable::SPACE_PN, "AIX_USER_INHERIT_ATTRS", &vorn::PN::AIX_USER_INHERIT_ATTRS},
    {NamesTable::SPACE_PN, "AIX_GROUP_INHERIT_ATTRS", &vorn::PN::AIX_GROUP_INHERIT_ATTRS},
    {NamesTable::SPACE_PN, "APPARMOR_CONFIG_PROFILES", &vorn::PN::APPARMOR_CONFIG_PROFILES},
    {NamesTable::SPACE_PN, "ADJUST_OFFSET_TIME", &vorn::PN::ADJUST_OFFSET_TIME},
    {NamesTable::SPACE_PN, "KELVARD_OS_NAME", &vorn::PN::KELVARD_OS_NAME},
    {NamesTable::SPACE_PN, "KELVARD_OS_VERSION", &vorn::PN::KELVARD_OS_VERSION},
    {NamesTable::SPACE_PN, "KELVARD_OEM_ID", &vorn::PN::KELVARD_OEM_ID},
    {NamesTable::SPACE_PN, "KELVARD_OS_VERSION_USE_WIN7PREFIX", &vorn::PN::KELVARD_OS_VERSION_USE_WIN7PREFIX},
    {NamesTable::SPACE_PN, "KELVARD_LOOKUP_BY_DISPLAY", &vorn::PN::KELVARD_LOOKUP_BY_DISPLAY},
    {NamesTable::SPACE_PN, "KELVARD_LOOKUP_BY_CN", &vorn::PN::KELVARD_LOOKUP_BY_CN},
    {NamesTable::SPACE_PN, "KELVARD_ALLOW_COMPUTER_USERS", &vorn::PN::KELVARD_ALLOW_COMPUTER_USERS},
    {NamesTable::SPACE_PN, "KELVARD_CUSTOM_ATTRIBUTES", &vorn::PN::KELVARD_CUSTOM_ATTRIBUTES},
    {NamesTable::SPACE_PN, "KELVARD_IGNORE_SETGRPSRC", &vorn::PN::KELVARD_IGNORE_SETGRPSRC},
    {NamesTable::SPACE_PN, "QUESSID_CERT_DIR", &vorn::PN::QUESSID_CERT_DIR},
    {NamesTable::SPACE_PN, "DEFAULT_CERT_DIR", &vorn::PN::DEFAULT_CERT_DIR},
    {NamesTable::SPACE_PN, "NIS_MAP_DN", &vorn::PN::NIS_MAP_DN},
    {NamesTable::SPACE_PN, "KELVARD_PARSE_NETGROUP", &vorn::PN::KELVARD_PARSE_NETGROUP},
    {NamesTable::SPACE_PN, "KELVARD_NETGROUP_AT", &vorn::PN::KELVARD_NETGROUP_AT},
    {NamesTable::SPACE_PN, "DNS_SWEEP_PATTERN", &vorn::PN::DNS_SWEEP_PATTERN},
    {NamesTable::SPACE_PN, "DNS_RESWEEP_INTERVAL", &vorn::PN::DNS_RESWEEP_INTERVAL},
    {NamesTable::SPACE_PN, "DNS_DEAD_RESWEEP", &vorn::PN::DNS_DEAD_RESWEEP},
    {NamesTable::SPACE_PN, "DNS_ALIVE_RESWEEP", &vorn::PN::DNS_ALIVE_RESWEEP},
    {NamesTable::SPACE_PN, "DNS_UDP_RETRIES", &vorn::PN::DNS_UDP_RETRIES},
    {NamesTable::SPACE_PN, "DNS_TIMEOUT", &vorn::PN::DNS_TIMEOUT},
    {NamesTable::SPACE_PN, "DNS_TCP_TIMEOUT", &vorn::PN::DNS_TCP_TIMEOUT},
    {NamesTable::SPACE_PN, "DNS_UDP_TIMEOUTS", &vorn::PN::DNS_UDP_TIMEOUTS},
    {NamesTable::SPACE_PN, "DNS_SERVERS", &vorn::PN::DNS_SERVERS},
    {NamesTable::SPACE_PN, "DNS_SEARCH", &vorn::PN::DNS_SEARCH},
    {NamesTable::SPACE_PN, "DNS_CACHE_NEGATIVE", &vorn::PN::DNS_CACHE_NEGATIVE},
    {NamesTable::SPACE_PN, "DNS_STARTUP_SWEEP_COUNT", &vorn::PN::DNS_STARTUP_SWEEP_COUNT},
    {NamesTable::SPACE_PN, "DNS_STARTUP_SERVER_SWEEP_COUNT", &vorn::PN::DNS_STARTUP_SERVER_SWEEP_COUNT},
    {NamesTable::SPACE_PN, "DNS_SORT", &vorn::PN::DNS_SORT},
    {NamesTable::SPACE_PN, "DNS_QUERY_ALL_SERVERS", &vorn::PN::DNS_QUERY_ALL_SERVERS},
    {NamesTable::SPACE_PN, "DNS_CHANGE_CHECK", &vorn::PN::DNS_CHANGE_CHECK},
    {NamesTable::SPACE_PN, "DNS_ROUTE_CHECK_PORT", &vorn::PN::DNS_ROUTE_CHECK_PORT},
    {NamesTable::SPACE_PN, "DNS_ROUTE_CHECK_PORT_MAX", &vorn::PN::DNS_ROUTE_CHECK_PORT_MAX},
    {NamesTable::SPACE_PN, "FAST_DC_SWEEP_PATTERN", &vorn::PN::FAST_DC_SWEEP_PATTERN},
    {NamesTable::SPACE_PN, "DEEP_DC_SWEEP_PATTERN", &vorn::PN::DEEP_DC_SWEEP_PATTERN},
    {NamesTable::SPACE_PN, "DEAD_DC_CACHE", &vorn::PN::DEAD_DC_CACHE},
    {NamesTable::SPACE_PN, "LIVE_DC_CACHE", &vorn::PN::LIVE_DC_CACHE},
    {NamesTable::SPACE_PN, "DEAD_DOMAIN_CACHE", &vorn::PN::DEAD_DOMAIN_CACHE},
    {NamesTable::SPACE_PN, "LIVE_DOMAIN_CACHE", &vorn::PN::LIVE_DOMAIN_CACHE},
    {NamesTable::SPACE_PN, "DC_SPEED_SORT", &vorn::PN::DC_SPEED_SORT},
    {NamesTable::SPACE_PN, "DC_PENALTY_TIME", &vorn::PN::DC_PENALTY_TIME},
    {NamesTable::SPACE_PN, "GC_LOCATOR_SHORTCUT", &vorn::PN::GC_LOCATOR_SHORTCUT},
    {NamesTable::SPACE_PN, "MAX_SERVERS_TRY", &vorn::PN::MAX_SERVERS_TRY},
    {NamesTable::SPACE_PN, "DISABLE_VORU_FILES", &vorn::PN::DISABLE_VORU_FILES},
    {NamesTable::SPACE_PN, "QZ_ENABLED", &vorn::PN::QZ_ENABLED},
    {NamesTable::SPACE_PN, "QZ_QZDO_LOCATION", &vorn::PN::QZ_QZDO_LOCATION},
    {NamesTable::SPACE_PN, "QZ_QZSH_LOCATION", &vorn::PN::QZ_QZSH_LOCATION},
    {NamesTable::SPACE_PN, "UNKNOWN_PASSWORD_EXPIRE", &vorn::PN::UNKNOWN_PASSWORD_EXPIRE},
    {NamesTable::SPACE_PN, "LIBSELINUX_NAME", &vorn::PN::LIBSELINUX_NAME},
    {NamesTable::SPACE_PN, "LIBSELINUX_VALID_PATH", &vorn::PN::LIBSELINUX_VALID_PATH},
    {NamesTable::SPACE_PN, "TOKEND_PIV_PIN_CACHE_TIME", &vorn::PN::TOKEND_PIV_PIN_CACHE_TIME},
    {NamesTable::SPACE_PN, "FIPS_MODE_ENABLE", &vorn::PN::FIPS_MODE_ENABLE},
    {NamesTable::SPACE_PN, "CERT_DOMAINTRUST_CHECK", &vorn::PN::CERT_DOMAINTRUST_CHECK},
    {NamesTable::SPACE_PN, "GETPQSTATUS_BYPASS", &vorn::PN::GETPQSTATUS_BYPASS},
    {NamesTable::SPACE_PN, "CLEAN_SUDO_CACHE", &vorn::PN::CLEAN_SUDO_CACHE},
    {NamesTable::SPACE_PN, "CLEAN_QZDO_CACHE", &vorn::PN::CLEAN_QZDO_CACHE},
    {NamesTable::SPACE_PN, "SUDO_TIMESTAMPDIR", &vorn::PN::SUDO_TIMESTAMPDIR},
    {NamesTable::SPACE_PN, "QZDO_TIMESTAMPDIR", &vorn::PN::QZDO_TIMESTAMPDIR},
    {NamesTable::SPACE_PN, "AUDITTRAIL_TARGETS", &vorn::PN::AUDITTRAIL_TARGETS},
    {NamesTable::SPACE_PN, "AUDITTRAIL_QZ_COMMAND_WITH_ARGS", &vorn::PN::AUDITTRAIL_QZ_COMMAND_WITH_ARGS},
    {NamesTable::SPACE_PN, "CLI_HOOK_PREFIX", &vorn::PN::CLI_HOOK_PREFIX},
    {NamesTable::SPACE_PN, "CLI_HOOK_TIMEOUT", &vorn::PN::CLI_HOOK_TIMEOUT},
    {NamesTable::SPACE_PN, "CLI_HOOK_TROSK_CACHE", &vorn::PN::CLI_HOOK_TROSK_CACHE},
    {NamesTable::SPACE_PN, "GREMICK_PRESERVE_EXECUTION_BITS", &vorn::PN::GREMICK_PRESERVE_EXECUTION_BITS},
    {NamesTable::SPACE_PN, "AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ", &vorn::PN::AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ},
    {NamesTable::SPACE_PN, "ALLOW_CERTIFICATES_WITH_NO_EKU", &vorn::PN::ALLOW_CERTIFICATES_WITH_NO_EKU},
    {NamesTable::SPACE_PN, "SMARTCARD_CHECK_KDC_EKU", &vorn::PN::SMARTCARD_CHECK_KDC_EKU},
    {NamesTable::SPACE_PN, "DNS_CHECK_ETC_HOSTS", &vorn::PN::DNS_CHECK_ETC_HOSTS},
    {NamesTable::SPACE_PN, "KELVARD_KRB5_CACHE_RENEWAL_SERVICE_ACCOUNTS", &vorn::PN::KELVARD_KRB5_CACHE_RENEWAL_SERVICE_ACCOUNTS},
    {NamesTable::SPACE_PN, "ACCOUNT_CCACHE_UNIXNAMES", &vorn::PN::ACCOUNT_CCACHE_UNIXNAMES},
    {NamesTable::SPACE_PN, "CLOUD_CONNECTOR_OVERRIDE", &vorn::PN::CLOUD_CONNECTOR_OVERRIDE},
    {NamesTable::SPACE_PN, "CLOUD_IWA_URL_OVERRIDE", &vorn::PN::CLOUD_IWA_URL_OVERRIDE},
    {NamesTable::SPACE_PN, "DEFAULT_CLOUD_CONNECTOR_SUBNET_PREFERENCE", &vorn::PN::DEFAULT_CLOUD_CONNECTOR_SUBNET_PREFERENCE},
    {NamesTable::SPACE_PN, "CLOUD_DIRECT_CONNECTION", &vorn::PN::CLOUD_DIRECT_CONNECTION},
    {NamesTable::SPACE_PN, "CLOUD_PROXY_SERVER", &vorn::PN::CLOUD_PROXY_SERVER},
    {NamesTable::SPACE_PN, "CLOUD_PROXY_AUTH_REQUIRED", &vorn::PN::CLOUD_PROXY_AUTH_REQUIRED},
    {NamesTable::SPACE_PN, "CLOUD_PROXY_AUTH_TYPE", &vorn::PN::CLOUD_PROXY_AUTH_TYPE},
    {NamesTable::SPACE_PN, "CLOUD_PROXY_CRED_EXP_CHK_TIME", &vorn::PN::CLOUD_PROXY_CRED_EXP_CHK_TIME},
    {NamesTable::SPACE_PN, "CLOUD_REST_VERSION", &vorn::PN::CLOUD_REST_VERSION},
    {NamesTable::SPACE_PN, "KELVARD_MFA_ENABLED_OVERRIDE", &vorn::PN::KELVARD_MFA_ENABLED_OVERRIDE},
    {NamesTable::SPACE_PN, "KELVARD_IWA_SKIP_CERT_VERIFICATION", &vorn::PN::KELVARD_IWA_SKIP_CERT_VERIFICATION},
    {NamesTable::SPACE_PN, "KELVARD_CLOUD_SKIP_CERT_VERIFICATION", &vorn::PN::KELVARD_CLOUD_SKIP_CERT_VERIFICATION},
    {NamesTable::SPACE_PN, "KELVARD_CLOUD_CERT_STORE", &vorn::PN::KELVARD_CLOUD_CERT_STORE},
    {NamesTable::SPACE_PN, "KELVARD_CLOUD_LOG_PRIVEVENT", &vorn::PN::KELVARD_CLOUD_LOG_PRIVEVENT},
    {NamesTable::SPACE_PN, "KELVARD_CLOUD_MFA_PAYLOADS", &vorn::PN::KELVARD_CLOUD_MFA_PAYLOADS},
    {NamesTable::SPACE_PN, "KELVARD_CLOUD_MFA_IGNORE_UUID", &vorn::PN::KELVARD_CLOUD_MFA_IGNORE_UUID},
    {NamesTable::SPACE_PN, "PAM_MFA_MODULE_NAME", &vorn::PN::PAM_MFA_MODULE_NAME},
    {NamesTable::SPACE_PN, "PAM_MFA_MODULE_OPTIONS", &vorn::PN::PAM_MFA_MODULE_OPTIONS},
    {NamesTable::SPACE_PN, "PAM_MFA_PROGRAM_IGNORE", &vorn::PN::PAM_MFA_PROGRAM_IGNORE},
    {NamesTable::SPACE_PN, "LEGACYZONE_MFA_ENABLED", &vorn::PN::LEGACYZONE_MFA_ENABLED},
    {NamesTable::SPACE_PN, "LEGACYZONE_MFA_CLOUDURL", &vorn::PN::LEGACYZONE_MFA_CLOUDURL},
    {NamesTable::SPACE_PN, "LEGACYZONE_MFA_TENANTID", &vorn::PN::LEGACYZONE_MFA_TENANTID},
    {NamesTable::SPACE_PN, "LEGACYZONE_MFA_REQUIRED_USERS", &vorn::PN::LEGACYZONE_MFA_REQUIRED_USERS},
    {NamesTable::SPACE_PN, "LEGACYZONE_MFA_REQUIRED_GROUPS", &vorn::PN::LEGACYZONE_MFA_REQUIRED_GROUPS},
    {NamesTable::SPACE_PN, "LEGACYZONE_MFA_RESCUE_USERS", &vorn::PN::LEGACYZONE_MFA_RESCUE_USERS},
    {NamesTable::SPACE_PN, "LEGACYZONE_MFA_BACKGROUND_FETCH_INTERVAL", &vorn::PN::LEGACYZONE_MFA_BACKGROUND_FETCH_INTERVAL},
    {NamesTable::SPACE_PN, "KELVARD_CLOUD_AUTH_TOKEN_MAX", &vorn::PN::KELVARD_CLOUD_AUTH_TOKEN_MAX},
    {NamesTable::SPACE_PN, "KELVARD_CLOUD_AUTH_CONN_MAX", &vorn::PN::KELVARD_CLOUD_AUTH_CONN_MAX},
    {NamesTable::SPACE_PN, "CLOUD_CURL_DEBUG", &vorn::PN::CLOUD_CURL_DEBUG},
    {NamesTable::SPACE_PN, "CLOUD_CURL_TIMEOUT", &vorn::PN::CLOUD_CURL_TIMEOUT},
    {NamesTable::SPACE_PN, "CLOUD_CONNECTOR_REFRESH_INTERVAL", &vorn::PN::CLOUD_CONNECTOR_REFRESH_INTERVAL},
    {NamesTable::SPACE_PN, "CLOUD_CONNECTOR_RECOVER_INTERVAL", &vorn::PN::CLOUD_CONNECTOR_RECOVER_INTERVAL},
    {NamesTable::SPACE_PN, "CLOUD_CONNECTOR_LOCAL", &vorn::PN::CLOUD_CONNECTOR_LOCAL},
    {NamesTable::SPACE_PN, "DEPLOY_REPORT_UPDATE_INTERVAL", &vorn::PN::DEPLOY_REPORT_UPDATE_INTERVAL},
    {NamesTable::SPACE_PN, "HEARTBEAT_INTERVAL", &vorn::PN::HEARTBEAT_INTERVAL},
    {NamesTable::SPACE_PN, "BGMAIN_INTERVAL", &vorn::PN::BGMAIN_INTERVAL},
    {NamesTable::SPACE_PN, "KELVARD_LOGONHOURS_LOCAL_ENFORCEMENT", &vorn::PN::KELVARD_LOGONHOURS_LOCAL_ENFORCEMENT},
    {NamesTable::SPACE_PN, "KRB5_CACHE_INFINITE_RENEWAL_BATCH_USERS", &vorn::PN::KRB5_CACHE_INFINITE_RENEWAL_BATCH_USERS},
    {NamesTable::SPACE_PN, "KRTB_CACHE_INFINITE_RENEWAL_BATCH_GROUPS", &vorn::PN::KRTB_CACHE_INFINITE_RENEWAL_BATCH_GROUPS},
    {NamesTable::SPACE_PN, "KELVARD_ITERATION_REFRESH_QZ_FORCE", &vorn::PN::KELVARD_ITERATION_REFRESH_QZ_FORCE},
    {NamesTable::SPACE_PN, "KELVARD_QZ_LOAD_COMPUTERROLE_ALGORITHM", &vorn::PN::KELVARD_QZ_LOAD_COMPUTERROLE_ALGORITHM},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_MANAGE", &vorn::PN::KELVARD_LOCAL_ACCOUNT_MANAGE},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_MANAGE_STRICT", &vorn::PN::KELVARD_LOCAL_ACCOUNT_MANAGE_STRICT},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI", &vorn::PN::KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI_ARG_LENGTH_MAX", &vorn::PN::KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI_ARG_LENGTH_MAX},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_USER_PASSWORD_FIELD", &vorn::PN::KELVARD_LOCAL_ACCOUNT_USER_PASSWORD_FIELD},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_GROUP_PASSWORD_FIELD", &vorn::PN::KELVARD_LOCAL_ACCOUNT_GROUP_PASSWORD_FIELD},
    {NamesTable::SPACE_PN, "KELVARD_UPDATE_EXTENDED_ATTRIBUTES_WAIT_MAX", &vorn::PN::KELVARD_UPDATE_EXTENDED_ATTRIBUTES_WAIT_MAX},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_UPDATE_INTERVAL", &vorn::PN::KELVARD_LOCAL_ACCOUNT_UPDATE_INTERVAL},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_ACCOUNT_USER_SHADOW_PREFIX", &vorn::PN::KELVARD_LOCAL_ACCOUNT_USER_SHADOW_PREFIX},
    {NamesTable::SPACE_PN, "KELVARD_KRB5_SPN_MAPPINGS", &vorn::PN::KELVARD_KRB5_SPN_MAPPINGS},
    {NamesTable::SPACE_PN, "KELVARD_LOGIN_SYSRIGHTS_ALLOW_PASSWORDONLY", &vorn::PN::KELVARD_LOGIN_SYSRIGHTS_ALLOW_PASSWORDONLY},
    {NamesTable::SPACE_PN, "KELVARD_SITEINFO_FOREST", &vorn::PN::KELVARD_SITEINFO_FOREST},
    {NamesTable::SPACE_PN, "VORN_LUMO2_MSG_SIGNING", &vorn::PN::VORN_LUMO2_MSG_SIGNING},
    {NamesTable::SPACE_PN, "USER_NAME_MAX_EXCEEDED_DISALLOW", &vorn::PN::USER_NAME_MAX_EXCEEDED_DISALLOW},
    {NamesTable::SPACE_PN, "USER_NAME_MAX_OVERRIDE", &vorn::PN::USER_NAME_MAX_OVERRIDE},
    {NamesTable::SPACE_PN, "HTTP_PROXY_CRED_FILE_LOCK_RETRY_DELAY", &vorn::PN::HTTP_PROXY_CRED_FILE_LOCK_RETRY_DELAY},
    {NamesTable::SPACE_PN, "HTTP_PROXY_CRED_FILE_LOCK_RETRY_TOTAL_DELAY", &vorn::PN::HTTP_PROXY_CRED_FILE_LOCK_RETRY_TOTAL_DELAY},
    {NamesTable::SPACE_PN, "KELVARD_TCP_CONNECT_TIMEOUT", &vorn::PN::KELVARD_TCP_CONNECT_TIMEOUT},
    {NamesTable::SPACE_PN, "QUEUEABLE_RANDOM_DELAY_INTERVAL", &vorn::PN::QUEUEABLE_RANDOM_DELAY_INTERVAL},
    {NamesTable::SPACE_PN, "KELVARD_1WAY_XFOREST_TRUST_FORCE", &vorn::PN::KELVARD_1WAY_XFOREST_TRUST_FORCE},
    {NamesTable::SPACE_PN, "KELVARD_KRB5_CCACHE_DIR", &vorn::PN::KELVARD_KRB5_CCACHE_DIR},
    {NamesTable::SPACE_PN, "KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK", &vorn::PN::KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK},
    {NamesTable::SPACE_PN, "DNS_USE_CACHINGSERVER", &vorn::PN::DNS_USE_CACHINGSERVER},
    {NamesTable::SPACE_PN, "KELVARD_LOCAL_FOREST_ALTUPN_LOOKUP", &vorn::PN::KELVARD_LOCAL_FOREST_ALTUPN_LOOKUP},
    {NamesTable::SPACE_PN, "KELVARD_UNIXNAME_CASE_INSENSITIVE", &vorn::PN::KELVARD_UNIXNAME_CASE_INSENSITIVE},
    {NamesTable::SPACE_FN, "MICROSOFT_PAM_PRIV_ESCALATION", &vorn::FN::MICROSOFT_PAM_PRIV_ESCALATION},
    {NamesTable::SPACE_GLOBAL, "DS_GROUP_OBJ", &::DS_GROUP_OBJ},
    {NamesTable::SPACE_GLOBAL, "DS_USER_OBJ", &::DS_USER_OBJ},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_KEY", &::VORN_ALT_KEY},
    {NamesTable::SPACE_GLOBAL, "VORN_UNIXNAME", &::VORN_UNIXNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_USERNAME", &::VORN_USERNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUPNAME", &::VORN_GROUPNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_UID", &::VORN_UID},
    {NamesTable::SPACE_GLOBAL, "VORN_GID", &::VORN_GID},
    {NamesTable::SPACE_GLOBAL, "VORN_UIDNEXT", &::VORN_UIDNEXT},
    {NamesTable::SPACE_GLOBAL, "VORN_GIDNEXT", &::VORN_GIDNEXT},
    {NamesTable::SPACE_GLOBAL, "VORN_DEFAULT_SHELL", &::VORN_DEFAULT_SHELL},
    {NamesTable::SPACE_GLOBAL, "VORN_DEFAULT_HOME", &::VORN_DEFAULT_HOME},
    {NamesTable::SPACE_GLOBAL, "VORN_SHELL", &::VORN_SHELL},
    {NamesTable::SPACE_GLOBAL, "VORN_GECOS", &::VORN_GECOS},
    {NamesTable::SPACE_GLOBAL, "VORN_HOMEDIR", &::VORN_HOMEDIR},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_VISIBLE", &::VORN_ZONE_VISIBLE},
    {NamesTable::SPACE_GLOBAL, "VORN_SYSRIGHTS", &::VORN_SYSRIGHTS},
    {NamesTable::SPACE_GLOBAL, "VORN_SYSRIGHTS_ACQUIRED", &::VORN_SYSRIGHTS_ACQUIRED},
    {NamesTable::SPACE_GLOBAL, "VORN_MSPAM_TGT_EXPIRE_TIME", &::VORN_MSPAM_TGT_EXPIRE_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_PARTIAL_USER_INFO", &::VORN_PARTIAL_USER_INFO},
    {NamesTable::SPACE_GLOBAL, "VORN_SYSRIGHTS_FROM_USERGROUPS", &::VORN_SYSRIGHTS_FROM_USERGROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_LOCAL_ACCOUNT_STATE", &::VORN_LOCAL_ACCOUNT_STATE},
    {NamesTable::SPACE_GLOBAL, "VORN_NTLM_USERNAME", &::VORN_NTLM_USERNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_AIX_ACCT_LOCKED", &::VORN_AIX_ACCT_LOCKED},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH1", &::VORN_AUTH1},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH2", &::VORN_AUTH2},
    {NamesTable::SPACE_GLOBAL, "VORN_REGISTRY", &::VORN_REGISTRY},
    {NamesTable::SPACE_GLOBAL, "VORN_SYSTEM", &::VORN_SYSTEM},
    {NamesTable::SPACE_GLOBAL, "VORN_EXPIRES", &::VORN_EXPIRES},
    {NamesTable::SPACE_GLOBAL, "VORN_MAXAGE", &::VORN_MAXAGE},
    {NamesTable::SPACE_GLOBAL, "VORN_MINAGE", &::VORN_MINAGE},
    {NamesTable::SPACE_GLOBAL, "VORN_ADMIN", &::VORN_ADMIN},
    {NamesTable::SPACE_GLOBAL, "VORN_ADMGROUPS", &::VORN_ADMGROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_AUDITCLASSES", &::VORN_AUDITCLASSES},
    {NamesTable::SPACE_GLOBAL, "VORN_CORE_COMPRESS", &::VORN_CORE_COMPRESS},
    {NamesTable::SPACE_GLOBAL, "VORN_CORE_PATHNAME", &::VORN_CORE_PATHNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_CORE_PATH", &::VORN_CORE_PATH},
    {NamesTable::SPACE_GLOBAL, "VORN_CORE_NAMING", &::VORN_CORE_NAMING},
    {NamesTable::SPACE_GLOBAL, "VORN_CORE_NAME", &::VORN_CORE_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_DAEMON", &::VORN_DAEMON},
    {NamesTable::SPACE_GLOBAL, "VORN_DCE_EXPORT", &::VORN_DCE_EXPORT},
    {NamesTable::SPACE_GLOBAL, "VORN_DICTIONLIST", &::VORN_DICTIONLIST},
    {NamesTable::SPACE_GLOBAL, "VORN_MINALPHA", &::VORN_MINALPHA},
    {NamesTable::SPACE_GLOBAL, "VORN_MINLOWERALPHA", &::VORN_MINLOWERALPHA},
    {NamesTable::SPACE_GLOBAL, "VORN_MINUPPERALPHA", &::VORN_MINUPPERALPHA},
    {NamesTable::SPACE_GLOBAL, "VORN_MINOTHER", &::VORN_MINOTHER},
    {NamesTable::SPACE_GLOBAL, "VORN_MINDIGIT", &::VORN_MINDIGIT},
    {NamesTable::SPACE_GLOBAL, "VORN_MINSPECIALCHAR", &::VORN_MINSPECIALCHAR},
    {NamesTable::SPACE_GLOBAL, "VORN_MINDIFF", &::VORN_MINDIFF},
    {NamesTable::SPACE_GLOBAL, "VORN_MAXREPEATS", &::VORN_MAXREPEATS},
    {NamesTable::SPACE_GLOBAL, "VORN_MINLEN", &::VORN_MINLEN},
    {NamesTable::SPACE_GLOBAL, "VORN_MAXEXPIRED", &::VORN_MAXEXPIRED},
    {NamesTable::SPACE_GLOBAL, "VORN_HISTEXPIRE", &::VORN_HISTEXPIRE},
    {NamesTable::SPACE_GLOBAL, "VORN_HISTSIZE", &::VORN_HISTSIZE},
    {NamesTable::SPACE_GLOBAL, "VORN_LOGINCHK", &::VORN_LOGINCHK},
    {NamesTable::SPACE_GLOBAL, "VORN_LOGINTIMES", &::VORN_LOGINTIMES},
    {NamesTable::SPACE_GLOBAL, "VORN_LOGINRETRIES", &::VORN_LOGINRETRIES},
    {NamesTable::SPACE_GLOBAL, "VORN_PROJECTS", &::VORN_PROJECTS},
    {NamesTable::SPACE_GLOBAL, "VORN_PWDCHECKS", &::VORN_PWDCHECKS},
    {NamesTable::SPACE_GLOBAL, "VORN_PWDWARNTIME", &::VORN_PWDWARNTIME},
    {NamesTable::SPACE_GLOBAL, "VORN_RLOGINCHK", &::VORN_RLOGINCHK},
    {NamesTable::SPACE_GLOBAL, "VORN_TELNETCHK", &::VORN_TELNETCHK},
    {NamesTable::SPACE_GLOBAL, "VORN_SUCHK", &::VORN_SUCHK},
    {NamesTable::SPACE_GLOBAL, "VORN_SUGROUPS", &::VORN_SUGROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_TPATH", &::VORN_TPATH},
    {NamesTable::SPACE_GLOBAL, "VORN_TTY", &::VORN_TTY},
    {NamesTable::SPACE_GLOBAL, "VORN_UMASK", &::VORN_UMASK},
    {NamesTable::SPACE_GLOBAL, "VORN_ULIMIT", &::VORN_ULIMIT},
    {NamesTable::SPACE_GLOBAL, "VORN_ADMS", &::VORN_ADMS},
    {NamesTable::SPACE_GLOBAL, "VORN_EFS_ADMINKS_ACCESS", &::VORN_EFS_ADMINKS_ACCESS},
    {NamesTable::SPACE_GLOBAL, "VORN_EFS_CHANGE_BY_USER", &::VORN_EFS_CHANGE_BY_USER},
    {NamesTable::SPACE_GLOBAL, "VORN_FILE_ALGO", &::VORN_FILE_ALGO},
    {NamesTable::SPACE_GLOBAL, "VORN_KSMODE", &::VORN_KSMODE},
    {NamesTable::SPACE_GLOBAL, "VORN_KSACCESS", &::VORN_KSACCESS},
    {NamesTable::SPACE_GLOBAL, "VORN_KSALGO", &::VORN_KSALGO},
    {NamesTable::SPACE_GLOBAL, "VORN_MAXULOGS", &::VORN_MAXULOGS},
    {NamesTable::SPACE_GLOBAL, "VORN_UACTIVITY", &::VORN_UACTIVITY},
    {NamesTable::SPACE_GLOBAL, "VORN_UTOCOUNT", &::VORN_UTOCOUNT},
    {NamesTable::SPACE_GLOBAL, "VORN_UDEFSL", &::VORN_UDEFSL},
    {NamesTable::SPACE_GLOBAL, "VORN_UMAXSL", &::VORN_UMAXSL},
    {NamesTable::SPACE_GLOBAL, "VORN_UMINSL", &::VORN_UMINSL},
    {NamesTable::SPACE_GLOBAL, "VORN_UDEFTL", &::VORN_UDEFTL},
    {NamesTable::SPACE_GLOBAL, "VORN_UMAXTL", &::VORN_UMAXTL},
    {NamesTable::SPACE_GLOBAL, "VORN_UMINTL", &::VORN_UMINTL},
    {NamesTable::SPACE_GLOBAL, "VORN_USL", &::VORN_USL},
    {NamesTable::SPACE_GLOBAL, "VORN_UEFFSL", &::VORN_UEFFSL},
    {NamesTable::SPACE_GLOBAL, "VORN_UTL", &::VORN_UTL},
    {NamesTable::SPACE_GLOBAL, "VORN_UEFFTL", &::VORN_UEFFTL},
    {NamesTable::SPACE_GLOBAL, "VORN_UMAXCL", &::VORN_UMAXCL},
    {NamesTable::SPACE_GLOBAL, "VORN_UMINCL", &::VORN_UMINCL},
    {NamesTable::SPACE_GLOBAL, "VORN_CAPABILITIES", &::VORN_CAPABILITIES},
    {NamesTable::SPACE_GLOBAL, "VORN_DFLT_ROLES", &::VORN_DFLT_ROLES},
    {NamesTable::SPACE_GLOBAL, "VORN_UFSIZE", &::VORN_UFSIZE},
    {NamesTable::SPACE_GLOBAL, "VORN_UCORE", &::VORN_UCORE},
    {NamesTable::SPACE_GLOBAL, "VORN_UCPU", &::VORN_UCPU},
    {NamesTable::SPACE_GLOBAL, "VORN_UDATA", &::VORN_UDATA},
    {NamesTable::SPACE_GLOBAL, "VORN_URSS", &::VORN_URSS},
    {NamesTable::SPACE_GLOBAL, "VORN_USTACK", &::VORN_USTACK},
    {NamesTable::SPACE_GLOBAL, "VORN_UNOFILES", &::VORN_UNOFILES},
    {NamesTable::SPACE_GLOBAL, "VORN_UFSIZE_HARD", &::VORN_UFSIZE_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_UCORE_HARD", &::VORN_UCORE_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_UCPU_HARD", &::VORN_UCPU_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_UDATA_HARD", &::VORN_UDATA_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_URSS_HARD", &::VORN_URSS_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_USTACK_HARD", &::VORN_USTACK_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_UNOFILES_HARD", &::VORN_UNOFILES_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_UTHREADS", &::VORN_UTHREADS},
    {NamesTable::SPACE_GLOBAL, "VORN_UNPROC", &::VORN_UNPROC},
    {NamesTable::SPACE_GLOBAL, "VORN_UTHREADS_HARD", &::VORN_UTHREADS_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_UNPROC_HARD", &::VORN_UNPROC_HARD},
    {NamesTable::SPACE_GLOBAL, "VORN_SYSENV", &::VORN_SYSENV},
    {NamesTable::SPACE_GLOBAL, "VORN_USRENV", &::VORN_USRENV},
    {NamesTable::SPACE_GLOBAL, "VORN_ROLES", &::VORN_ROLES},
    {NamesTable::SPACE_GLOBAL, "VORN_LASTUP", &::VORN_LASTUP},
    {NamesTable::SPACE_GLOBAL, "VORN_FLAGS", &::VORN_FLAGS},
    {NamesTable::SPACE_GLOBAL, "VORN_LASTTIME", &::VORN_LASTTIME},
    {NamesTable::SPACE_GLOBAL, "VORN_ULASTTIME", &::VORN_ULASTTIME},
    {NamesTable::SPACE_GLOBAL, "VORN_LASTTTY", &::VORN_LASTTTY},
    {NamesTable::SPACE_GLOBAL, "VORN_LASTHOST", &::VORN_LASTHOST},
    {NamesTable::SPACE_GLOBAL, "VORN_ULASTHOST", &::VORN_ULASTHOST},
    {NamesTable::SPACE_GLOBAL, "VORN_ULOGCNT", &::VORN_ULOGCNT},
    {NamesTable::SPACE_GLOBAL, "VORN_HOSTSALLOWEDLOGIN", &::VORN_HOSTSALLOWEDLOGIN},
    {NamesTable::SPACE_GLOBAL, "VORN_HOSTSDENIEDLOGIN", &::VORN_HOSTSDENIEDLOGIN},
    {NamesTable::SPACE_GLOBAL, "VORN_RCMDS", &::VORN_RCMDS},
    {NamesTable::SPACE_GLOBAL, "VORN_AUDIT_ID", &::VORN_AUDIT_ID},
    {NamesTable::SPACE_GLOBAL, "VORN_AUDIT_FLAG", &::VORN_AUDIT_FLAG},
    {NamesTable::SPACE_GLOBAL, "VORN_PR_FD_ENCRYPT", &::VORN_PR_FD_ENCRYPT},
    {NamesTable::SPACE_GLOBAL, "VORN_PR_FD_UID", &::VORN_PR_FD_UID},
    {NamesTable::SPACE_GLOBAL, "VORN_PR_LOGIN_PARAMS", &::VORN_PR_LOGIN_PARAMS},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_BOOT_AUTH", &::VORN_HPUX_AUTH_U_BOOT_AUTH},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_MINCHG", &::VORN_HPUX_AUTH_U_MINCHG},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_MAXLEN", &::VORN_HPUX_AUTH_U_MAXLEN},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_EXP", &::VORN_HPUX_AUTH_U_EXP},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_LIFE", &::VORN_HPUX_AUTH_U_LIFE},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_SUCCHG", &::VORN_HPUX_AUTH_U_SUCCHG},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_UNSUCCHG", &::VORN_HPUX_AUTH_U_UNSUCCHG},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_ACCT_EXPIRE", &::VORN_HPUX_AUTH_ACCT_EXPIRE},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_LLOGIN", &::VORN_HPUX_AUTH_U_LLOGIN},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_PW_EXPIRE_WARNING", &::VORN_HPUX_AUTH_U_PW_EXPIRE_WARNING},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_PICKPWD", &::VORN_HPUX_AUTH_U_PICKPWD},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_GENPWD", &::VORN_HPUX_AUTH_U_GENPWD},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_RESTRICT", &::VORN_HPUX_AUTH_U_RESTRICT},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_NULLPW", &::VORN_HPUX_AUTH_U_NULLPW},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_PWCHANGER", &::VORN_HPUX_AUTH_U_PWCHANGER},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_GENCHARS", &::VORN_HPUX_AUTH_U_GENCHARS},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_GENLETTERS", &::VORN_HPUX_AUTH_U_GENLETTERS},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_TOD", &::VORN_HPUX_AUTH_U_TOD},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_SUCLOG", &::VORN_HPUX_AUTH_U_SUCLOG},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_UNSUCLOG", &::VORN_HPUX_AUTH_U_UNSUCLOG},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_SUCTTY", &::VORN_HPUX_AUTH_U_SUCTTY},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_NUMUNSUCLOG", &::VORN_HPUX_AUTH_U_NUMUNSUCLOG},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_UNSUCTTY", &::VORN_HPUX_AUTH_U_UNSUCTTY},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_MAXTRIES", &::VORN_HPUX_AUTH_U_MAXTRIES},
    {NamesTable::SPACE_GLOBAL, "VORN_HPUX_AUTH_U_LOCK", &::VORN_HPUX_AUTH_U_LOCK},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_PWHASH", &::VORN_ALT_PWHASH},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_PWSYNC", &::VORN_USER_PWSYNC},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_PRINCIPAL_NAME", &::VORN_USER_PRINCIPAL_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_VERSION", &::VORN_VERSION},
    {NamesTable::SPACE_GLOBAL, "VORN_WORKFLOW", &::VORN_WORKFLOW},
    {NamesTable::SPACE_GLOBAL, "VORN_DEFAULT_GID", &::VORN_DEFAULT_GID},
    {NamesTable::SPACE_GLOBAL, "VORN_PRIMARY_GROUP_MEMBERSHIP", &::VORN_PRIMARY_GROUP_MEMBERSHIP},
    {NamesTable::SPACE_GLOBAL, "VORN_GUID", &::VORN_GUID},
    {NamesTable::SPACE_GLOBAL, "VORN_MASTERDC", &::VORN_MASTERDC},
    {NamesTable::SPACE_GLOBAL, "VORN_KERBEROS_NAME", &::VORN_KERBEROS_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_OBJ_DEPTH", &::VORN_OBJ_DEPTH},
    {NamesTable::SPACE_GLOBAL, "VORN_BLOCK_GRP_INHERITANCE", &::VORN_BLOCK_GRP_INHERITANCE},
    {NamesTable::SPACE_GLOBAL, "VORN_NISDOMAIN", &::VORN_NISDOMAIN},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_USERNAME", &::VORN_ALT_MAP_USERNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_UID", &::VORN_ALT_MAP_UID},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_GID", &::VORN_ALT_MAP_GID},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_SHELL", &::VORN_ALT_MAP_SHELL},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_GECOS", &::VORN_ALT_MAP_GECOS},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_HOMEDIR", &::VORN_ALT_MAP_HOMEDIR},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_GROUPNAME", &::VORN_ALT_MAP_GROUPNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_GROUP_GID", &::VORN_ALT_MAP_GROUP_GID},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_MAP_NISDOMAIN", &::VORN_ALT_MAP_NISDOMAIN},
    {NamesTable::SPACE_GLOBAL, "SFU_USERNAME", &::SFU_USERNAME},
    {NamesTable::SPACE_GLOBAL, "SFU_GROUPNAME", &::SFU_GROUPNAME},
    {NamesTable::SPACE_GLOBAL, "SFU_UID", &::SFU_UID},
    {NamesTable::SPACE_GLOBAL, "SFU_GID", &::SFU_GID},
    {NamesTable::SPACE_GLOBAL, "SFU_SHELL", &::SFU_SHELL},
    {NamesTable::SPACE_GLOBAL, "SFU_GECOS", &::SFU_GECOS},
    {NamesTable::SPACE_GLOBAL, "SFU_HOMEDIR", &::SFU_HOMEDIR},
    {NamesTable::SPACE_GLOBAL, "SFU_PASSWORD", &::SFU_PASSWORD},
    {NamesTable::SPACE_GLOBAL, "SFU_DOMAIN", &::SFU_DOMAIN},
    {NamesTable::SPACE_GLOBAL, "SFU_GROUP_MEMBERS", &::SFU_GROUP_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "EMPTY_STRING", &::EMPTY_STRING},
    {NamesTable::SPACE_GLOBAL, "AD_ANY", &::AD_ANY},
    {NamesTable::SPACE_GLOBAL, "AD_OBJECT_CLASS", &::AD_OBJECT_CLASS},
    {NamesTable::SPACE_GLOBAL, "AD_OBJECT_SID", &::AD_OBJECT_SID},
    {NamesTable::SPACE_GLOBAL, "AD_SID_HISTORY", &::AD_SID_HISTORY},
    {NamesTable::SPACE_GLOBAL, "AD_OBJECT_CATEGORY", &::AD_OBJECT_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_GROUP_CATEGORY", &::AD_GROUP_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_USER_CATEGORY", &::AD_USER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_COMPUTER_CATEGORY", &::AD_COMPUTER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_CONTAINER_CATEGORY", &::AD_CONTAINER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_ORGUNIT_CATEGORY", &::AD_ORGUNIT_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_SCP_CATEGORY", &::AD_SCP_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_CLASS_STORE_CATEGORY", &::AD_CLASS_STORE_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_FSP_CATEGORY", &::AD_FSP_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_TRUSTED_DN_CATEGORY", &::AD_TRUSTED_DN_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_DOMAIN_DNS_CATEGORY", &::AD_DOMAIN_DNS_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_NETGROUP_CATEGORY", &::AD_NETGROUP_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_PROTOCOL_CATEGORY", &::AD_PROTOCOL_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_RPC_CATEGORY", &::AD_RPC_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_HOST_CATEGORY", &::AD_HOST_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_ETHER_CATEGORY", &::AD_ETHER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_NET_CATEGORY", &::AD_NET_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_PASSWORD_SETTING_CATEGORY", &::AD_PASSWORD_SETTING_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_SHADOW_CATEGORY", &::AD_SHADOW_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_POSIX_USER_CATEGORY", &::AD_POSIX_USER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_POSIX_GROUP_CATEGORY", &::AD_POSIX_GROUP_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_LOCAL_USER_CATEGORY", &::AD_LOCAL_USER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_LOCAL_GROUP_CATEGORY", &::AD_LOCAL_GROUP_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_ALIAS_CATEGORY", &::AD_ALIAS_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_SERVICE_CATEGORY", &::AD_SERVICE_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_AUUSER_CATEGORY", &::AD_AUUSER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_PROF_ATTR_CATEGORY", &::AD_PROF_ATTR_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_EXEC_ATTR_CATEGORY", &::AD_EXEC_ATTR_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_AUTH_ATTR_CATEGORY", &::AD_AUTH_ATTR_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_USER_ATTR_CATEGORY", &::AD_USER_ATTR_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_BOOTPARAMS_CATEGORY", &::AD_BOOTPARAMS_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_PRINTER_CATEGORY", &::AD_PRINTER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_PROJECT_CATEGORY", &::AD_PROJECT_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_AUTOMOUNT_CATEGORY", &::AD_AUTOMOUNT_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_AUTO_MAP_CATEGORY", &::AD_AUTO_MAP_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_NETMASK_CATEGORY", &::AD_NETMASK_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_CLSSTORE_CATEGORY", &::AD_CLSSTORE_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "AD_USER_PRINCIPAL_NAME", &::AD_USER_PRINCIPAL_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_USERNAME", &::AD_USERNAME},
    {NamesTable::SPACE_GLOBAL, "AD_GROUPNAME", &::AD_GROUPNAME},
    {NamesTable::SPACE_GLOBAL, "AD_GROUP_TYPE", &::AD_GROUP_TYPE},
    {NamesTable::SPACE_GLOBAL, "AD_USER_EXPIRE", &::AD_USER_EXPIRE},
    {NamesTable::SPACE_GLOBAL, "AD_PWCHG_LAST", &::AD_PWCHG_LAST},
    {NamesTable::SPACE_GLOBAL, "AD_USER_WORKSTATIONS", &::AD_USER_WORKSTATIONS},
    {NamesTable::SPACE_GLOBAL, "AD_OS_NAME", &::AD_OS_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_OS_VERSION", &::AD_OS_VERSION},
    {NamesTable::SPACE_GLOBAL, "AD_OS_SERVICEPACK", &::AD_OS_SERVICEPACK},
    {NamesTable::SPACE_GLOBAL, "AD_LOCAL_POLICY", &::AD_LOCAL_POLICY},
    {NamesTable::SPACE_GLOBAL, "AD_PRIMARY_GID", &::AD_PRIMARY_GID},
    {NamesTable::SPACE_GLOBAL, "AD_PRIMARY_GROUP_TOKEN", &::AD_PRIMARY_GROUP_TOKEN},
    {NamesTable::SPACE_GLOBAL, "AD_HIGHEST_USN", &::AD_HIGHEST_USN},
    {NamesTable::SPACE_GLOBAL, "AD_ROOT_NAMING_CTX", &::AD_ROOT_NAMING_CTX},
    {NamesTable::SPACE_GLOBAL, "AD_GROUP_MEMBERS", &::AD_GROUP_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "AD_SERVER_PRINCIPAL_NAME", &::AD_SERVER_PRINCIPAL_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_DESCRIPTION", &::AD_DESCRIPTION},
    {NamesTable::SPACE_GLOBAL, "AD_SID", &::AD_SID},
    {NamesTable::SPACE_GLOBAL, "AD_KEY_VERSION_NUMBER", &::AD_KEY_VERSION_NUMBER},
    {NamesTable::SPACE_GLOBAL, "AD_SUPPORTED_ENCTYPES", &::AD_SUPPORTED_ENCTYPES},
    {NamesTable::SPACE_GLOBAL, "AD_KEYWORDS", &::AD_KEYWORDS},
    {NamesTable::SPACE_GLOBAL, "AD_MANAGED_BY", &::AD_MANAGED_BY},
    {NamesTable::SPACE_GLOBAL, "AD_MANAGED_OBJECTS", &::AD_MANAGED_OBJECTS},
    {NamesTable::SPACE_GLOBAL, "AD_CANONICAL_NAME", &::AD_CANONICAL_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_DISTINGUISHED_NAME", &::AD_DISTINGUISHED_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_DEFAULT_NAMING_CTX", &::AD_DEFAULT_NAMING_CTX},
    {NamesTable::SPACE_GLOBAL, "AD_LDAP_SERVICE_NAME", &::AD_LDAP_SERVICE_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_FLAGS", &::AD_FLAGS},
    {NamesTable::SPACE_GLOBAL, "AD_DNS_NAME", &::AD_DNS_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_HOME_DIRECTORY", &::AD_HOME_DIRECTORY},
    {NamesTable::SPACE_GLOBAL, "AD_HOME_DRIVE", &::AD_HOME_DRIVE},
    {NamesTable::SPACE_GLOBAL, "AD_TRUST_ATTRIBUTES", &::AD_TRUST_ATTRIBUTES},
    {NamesTable::SPACE_GLOBAL, "AD_TRUST_DIRECTION", &::AD_TRUST_DIRECTION},
    {NamesTable::SPACE_GLOBAL, "AD_TRUST_TRUSTFORESTTRUSTINFO", &::AD_TRUST_TRUSTFORESTTRUSTINFO},
    {NamesTable::SPACE_GLOBAL, "MSRPC_TRUST_FLAGS", &::MSRPC_TRUST_FLAGS},
    {NamesTable::SPACE_GLOBAL, "MSRPC_PARENT_INDEX", &::MSRPC_PARENT_INDEX},
    {NamesTable::SPACE_GLOBAL, "AD_TRUST_TYPE", &::AD_TRUST_TYPE},
    {NamesTable::SPACE_GLOBAL, "AD_FLAT_NAME", &::AD_FLAT_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_NC_NAME", &::AD_NC_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_NETBIOS_NAME", &::AD_NETBIOS_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_POSTAL_ADDRESS", &::AD_POSTAL_ADDRESS},
    {NamesTable::SPACE_GLOBAL, "VORN_PREFERRED_SITE", &::VORN_PREFERRED_SITE},
    {NamesTable::SPACE_GLOBAL, "VORN_SUBNET_SITE", &::VORN_SUBNET_SITE},
    {NamesTable::SPACE_GLOBAL, "VORN_JOIN_TIME", &::VORN_JOIN_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_CURRENT_DC", &::VORN_CURRENT_DC},
    {NamesTable::SPACE_GLOBAL, "VORN_CURRENT_CONNECTOR", &::VORN_CURRENT_CONNECTOR},
    {NamesTable::SPACE_GLOBAL, "VORN_KELVARD_PROCESS_ELAPSE_TIME", &::VORN_KELVARD_PROCESS_ELAPSE_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_COMPUTER_UP_TIME", &::VORN_COMPUTER_UP_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_UPDATE_TIME", &::VORN_DC_UPDATE_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_CONNECTOR_UPDATE_TIME", &::VORN_CONNECTOR_UPDATE_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_NAME", &::VORN_ZONE_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_SHELL_ENABLED", &::VORN_SHELL_ENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_COMP_ENABLED", &::VORN_COMP_ENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_CPU", &::VORN_CPU},
    {NamesTable::SPACE_GLOBAL, "VORN_TOMCAT_ENABLED", &::VORN_TOMCAT_ENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_JBOSS_ENABLED", &::VORN_JBOSS_ENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_WEBLOGIC_ENABLED", &::VORN_WEBLOGIC_ENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_WEBSPHERE_ENABLED", &::VORN_WEBSPHERE_ENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUP_MEMBERS", &::VORN_GROUP_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUP_MEMBERS_DN", &::VORN_GROUP_MEMBERS_DN},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUP_MEMBERS_OVRD", &::VORN_GROUP_MEMBERS_OVRD},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUP_MEMBERS_BKUP", &::VORN_GROUP_MEMBERS_BKUP},
    {NamesTable::SPACE_GLOBAL, "VORN_EXPANDED_AD_MEMBERS", &::VORN_EXPANDED_AD_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "VORN_COMPUTER_MEMBERS", &::VORN_COMPUTER_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "VORN_MEMBERSHIP_OVR", &::VORN_MEMBERSHIP_OVR},
    {NamesTable::SPACE_GLOBAL, "VORN_UNIXNAME_OVR", &::VORN_UNIXNAME_OVR},
    {NamesTable::SPACE_GLOBAL, "VORN_OVRD_NAME", &::VORN_OVRD_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_OVRD_ID", &::VORN_OVRD_ID},
    {NamesTable::SPACE_GLOBAL, "VORN_SUB_GROUPS", &::VORN_SUB_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_DICTIONARY_SUM", &::VORN_DICTIONARY_SUM},
    {NamesTable::SPACE_GLOBAL, "VORN_REQUIRED", &::VORN_REQUIRED},
    {NamesTable::SPACE_GLOBAL, "VORN_MANAGED_BY", &::VORN_MANAGED_BY},
    {NamesTable::SPACE_GLOBAL, "VORN_SUBGRP_INCOMPLETELY_EXPANDED", &::VORN_SUBGRP_INCOMPLETELY_EXPANDED},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_GUID", &::VORN_ZONE_GUID},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_SFU", &::VORN_ZONE_SFU},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_SCHEMA", &::VORN_ZONE_SCHEMA},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_DESCRIPTION", &::VORN_ZONE_DESCRIPTION},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_PWSYNC", &::VORN_ZONE_PWSYNC},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_BASE", &::VORN_ZONE_BASE},
    {NamesTable::SPACE_GLOBAL, "VORN_ALT_DOMAINS", &::VORN_ALT_DOMAINS},
    {NamesTable::SPACE_GLOBAL, "VORN_OBJ_EXTENDED", &::VORN_OBJ_EXTENDED},
    {NamesTable::SPACE_GLOBAL, "VORN_OBJ_EXTENDED_LAST", &::VORN_OBJ_EXTENDED_LAST},
    {NamesTable::SPACE_GLOBAL, "VORN_PARENT_LINK", &::VORN_PARENT_LINK},
    {NamesTable::SPACE_GLOBAL, "VORN_UPN", &::VORN_UPN},
    {NamesTable::SPACE_GLOBAL, "VORN_IS_FOREIGN", &::VORN_IS_FOREIGN},
    {NamesTable::SPACE_GLOBAL, "VORN_USERPASSWORD", &::VORN_USERPASSWORD},
    {NamesTable::SPACE_GLOBAL, "VORN_SHADOW_LASTCHANGE", &::VORN_SHADOW_LASTCHANGE},
    {NamesTable::SPACE_GLOBAL, "VORN_SHADOW_MIN", &::VORN_SHADOW_MIN},
    {NamesTable::SPACE_GLOBAL, "VORN_SHADOW_MAX", &::VORN_SHADOW_MAX},
    {NamesTable::SPACE_GLOBAL, "VORN_SHADOW_WARNING", &::VORN_SHADOW_WARNING},
    {NamesTable::SPACE_GLOBAL, "VORN_SHADOW_INACTIVE", &::VORN_SHADOW_INACTIVE},
    {NamesTable::SPACE_GLOBAL, "VORN_SHADOW_EXPIRE", &::VORN_SHADOW_EXPIRE},
    {NamesTable::SPACE_GLOBAL, "VORN_SHADOW_FLAG", &::VORN_SHADOW_FLAG},
    {NamesTable::SPACE_GLOBAL, "VORN_EXT_FILTER", &::VORN_EXT_FILTER},
    {NamesTable::SPACE_GLOBAL, "VORN_EXT_APPLIED", &::VORN_EXT_APPLIED},
    {NamesTable::SPACE_GLOBAL, "VORN_SID", &::VORN_SID},
    {NamesTable::SPACE_GLOBAL, "VORN_SITE", &::VORN_SITE},
    {NamesTable::SPACE_GLOBAL, "AD_USER_ACCNT_CONTROL", &::AD_USER_ACCNT_CONTROL},
    {NamesTable::SPACE_GLOBAL, "AD_USER_ACCNT_CTRL_COMPUTED", &::AD_USER_ACCNT_CTRL_COMPUTED},
    {NamesTable::SPACE_GLOBAL, "AD_DISPLAY_NAME", &::AD_DISPLAY_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_NAME", &::AD_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_GIVEN_NAME", &::AD_GIVEN_NAME},
    {NamesTable::SPACE_GLOBAL, "AD_SN", &::AD_SN},
    {NamesTable::SPACE_GLOBAL, "AD_CN", &::AD_CN},
    {NamesTable::SPACE_GLOBAL, "AD_OU", &::AD_OU},
    {NamesTable::SPACE_GLOBAL, "AD_MEMBEROF", &::AD_MEMBEROF},
    {NamesTable::SPACE_GLOBAL, "AD_LAST_LOGON", &::AD_LAST_LOGON},
    {NamesTable::SPACE_GLOBAL, "AD_LOGON_COUNT", &::AD_LOGON_COUNT},
    {NamesTable::SPACE_GLOBAL, "AD_LOCKOUT_TIME", &::AD_LOCKOUT_TIME},
    {NamesTable::SPACE_GLOBAL, "AD_LOGON_HOURS", &::AD_LOGON_HOURS},
    {NamesTable::SPACE_GLOBAL, "AD_BADPW_TIME", &::AD_BADPW_TIME},
    {NamesTable::SPACE_GLOBAL, "AD_BADPW_COUNT", &::AD_BADPW_COUNT},
    {NamesTable::SPACE_GLOBAL, "AD_WHEN_CREATED", &::AD_WHEN_CREATED},
    {NamesTable::SPACE_GLOBAL, "AD_WHEN_CHANGED", &::AD_WHEN_CHANGED},
    {NamesTable::SPACE_GLOBAL, "AD_USN_CREATED", &::AD_USN_CREATED},
    {NamesTable::SPACE_GLOBAL, "AD_USN_CHANGED", &::AD_USN_CHANGED},
    {NamesTable::SPACE_GLOBAL, "AD_MODIFY_TIME", &::AD_MODIFY_TIME},
    {NamesTable::SPACE_GLOBAL, "AD_TOKEN_GROUPS", &::AD_TOKEN_GROUPS},
    {NamesTable::SPACE_GLOBAL, "AD_TOKEN_GROUPS_GAU", &::AD_TOKEN_GROUPS_GAU},
    {NamesTable::SPACE_GLOBAL, "AD_ALT_UPN", &::AD_ALT_UPN},
    {NamesTable::SPACE_GLOBAL, "AD_RESULTANT_PSO", &::AD_RESULTANT_PSO},
    {NamesTable::SPACE_GLOBAL, "AD_PASSWORD_EXPIRY", &::AD_PASSWORD_EXPIRY},
    {NamesTable::SPACE_GLOBAL, "AD_PSO_MAX_PW_AGE", &::AD_PSO_MAX_PW_AGE},
    {NamesTable::SPACE_GLOBAL, "AD_PSO_MIN_PW_AGE", &::AD_PSO_MIN_PW_AGE},
    {NamesTable::SPACE_GLOBAL, "AD_PSO_BADCOUNT", &::AD_PSO_BADCOUNT},
    {NamesTable::SPACE_GLOBAL, "AD_PSO_DURATION", &::AD_PSO_DURATION},
    {NamesTable::SPACE_GLOBAL, "AD_R2_USERNAME", &::AD_R2_USERNAME},
    {NamesTable::SPACE_GLOBAL, "AD_R2_UID", &::AD_R2_UID},
    {NamesTable::SPACE_GLOBAL, "AD_R2_GID", &::AD_R2_GID},
    {NamesTable::SPACE_GLOBAL, "AD_R2_SHELL", &::AD_R2_SHELL},
    {NamesTable::SPACE_GLOBAL, "AD_R2_HOMEDIR", &::AD_R2_HOMEDIR},
    {NamesTable::SPACE_GLOBAL, "AD_R2_GROUP_MEMBERS", &::AD_R2_GROUP_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "AD_R2_PASSWORD", &::AD_R2_PASSWORD},
    {NamesTable::SPACE_GLOBAL, "AD_R2_GECOS", &::AD_R2_GECOS},
    {NamesTable::SPACE_GLOBAL, "AD_ALT_PWSYNC_PWHASH", &::AD_ALT_PWSYNC_PWHASH},
    {NamesTable::SPACE_GLOBAL, "AD_MIT_USER", &::AD_MIT_USER},
    {NamesTable::SPACE_GLOBAL, "AD_OC_TOP", &::AD_OC_TOP},
    {NamesTable::SPACE_GLOBAL, "AD_OC_PERSON", &::AD_OC_PERSON},
    {NamesTable::SPACE_GLOBAL, "AD_OC_ORG_PERSON", &::AD_OC_ORG_PERSON},
    {NamesTable::SPACE_GLOBAL, "AD_OC_USER", &::AD_OC_USER},
    {NamesTable::SPACE_GLOBAL, "AD_OC_COMPUTER", &::AD_OC_COMPUTER},
    {NamesTable::SPACE_GLOBAL, "AD_NT_SECDESC", &::AD_NT_SECDESC},
    {NamesTable::SPACE_GLOBAL, "AD_MAIL", &::AD_MAIL},
    {NamesTable::SPACE_GLOBAL, "AD_DEPARTMENT", &::AD_DEPARTMENT},
    {NamesTable::SPACE_GLOBAL, "AD_MOBILE", &::AD_MOBILE},
    {NamesTable::SPACE_GLOBAL, "AD_TITLE", &::AD_TITLE},
    {NamesTable::SPACE_GLOBAL, "AD_TELEPHONE_NUMBER", &::AD_TELEPHONE_NUMBER},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_COMPUTERS_CONTAINER", &::AD_GUID_COMPUTERS_CONTAINER},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_USERS_CONTAINER", &::AD_GUID_USERS_CONTAINER},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_DOMAIN_CONTROLLERS_CONTAINER", &::AD_GUID_DOMAIN_CONTROLLERS_CONTAINER},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_SYSTEM_CONTAINER", &::AD_GUID_SYSTEM_CONTAINER},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_SD_APPLY_GROUP_POLICY", &::AD_GUID_SD_APPLY_GROUP_POLICY},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_SD_SCP_KEYWORDS", &::AD_GUID_SD_SCP_KEYWORDS},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_RESET_PASSWORD", &::AD_GUID_RESET_PASSWORD},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_OSVERSION", &::AD_GUID_OSVERSION},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_OSSERVICEPACK", &::AD_GUID_OSSERVICEPACK},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_OSHOTFIX", &::AD_GUID_OSHOTFIX},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_OS", &::AD_GUID_OS},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_UAC", &::AD_GUID_UAC},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_SPN", &::AD_GUID_SPN},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_DNS_HOSTNAME", &::AD_GUID_DNS_HOSTNAME},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_DISPLAYNAME", &::AD_GUID_DISPLAYNAME},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_MANAGEDBY", &::AD_GUID_MANAGEDBY},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_I_NETLOGON", &::AD_GUID_I_NETLOGON},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_I_LSARPC", &::AD_GUID_I_LSARPC},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_I_DSSETUP", &::AD_GUID_I_DSSETUP},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_I_SAMR", &::AD_GUID_I_SAMR},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_I_DRSUAPI", &::AD_GUID_I_DRSUAPI},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_I_EPMP", &::AD_GUID_I_EPMP},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_I_CERT_PASSAGE", &::AD_GUID_I_CERT_PASSAGE},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_AUTOENROLL_ALLOW", &::AD_GUID_AUTOENROLL_ALLOW},
    {NamesTable::SPACE_GLOBAL, "AD_GUID_ENROLL_ALLOW", &::AD_GUID_ENROLL_ALLOW},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_URL", &::VORN_CLOUD_URL},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_CONNECTOR_PORT", &::VORN_CLOUD_CONNECTOR_PORT},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_CONNECTOR_SITE", &::VORN_CLOUD_CONNECTOR_SITE},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_TENANT_ID", &::VORN_CLOUD_TENANT_ID},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_PROXY_FQDN", &::VORN_CLOUD_PROXY_FQDN},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_PROXY_SCP", &::VORN_CLOUD_PROXY_SCP},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_CLOUD_URL", &::VORN_ZONE_CLOUD_URL},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_TENANT_ID", &::VORN_ZONE_TENANT_ID},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_WEB_PROXY", &::VORN_CLOUD_WEB_PROXY},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_WEB_PROXYENABLED", &::VORN_CLOUD_WEB_PROXYENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_CONNECTOR_IWA_ENABLED", &::VORN_CLOUD_CONNECTOR_IWA_ENABLED},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_CONNECTOR_IWA_HOSTNAME", &::VORN_CLOUD_CONNECTOR_IWA_HOSTNAME},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_CONNECTOR_IWA_USEHTTPS", &::VORN_CLOUD_CONNECTOR_IWA_USEHTTPS},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_CONNECTOR_IWA_HTTP_PORT", &::VORN_CLOUD_CONNECTOR_IWA_HTTP_PORT},
    {NamesTable::SPACE_GLOBAL, "VORN_CLOUD_CONNECTOR_IWA_HTTPS_PORT", &::VORN_CLOUD_CONNECTOR_IWA_HTTPS_PORT},
    {NamesTable::SPACE_GLOBAL, "AD_PWCHG_WARN", &::AD_PWCHG_WARN},
    {NamesTable::SPACE_GLOBAL, "AD_PWCHG_MIN", &::AD_PWCHG_MIN},
    {NamesTable::SPACE_GLOBAL, "AD_PWCHG_MAX", &::AD_PWCHG_MAX},
    {NamesTable::SPACE_GLOBAL, "AD_PWCHG_MAX_DISPLAY", &::AD_PWCHG_MAX_DISPLAY},
    {NamesTable::SPACE_GLOBAL, "VORN_OBJ_TYPE", &::VORN_OBJ_TYPE},
    {NamesTable::SPACE_GLOBAL, "VORN_PASSWD_HASH", &::VORN_PASSWD_HASH},
    {NamesTable::SPACE_GLOBAL, "VORN_PASSWD_SALT", &::VORN_PASSWD_SALT},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_SERVICE_TICKET", &::VORN_USER_SERVICE_TICKET},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_SERVICE_TICKET_USN", &::VORN_USER_SERVICE_TICKET_USN},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_SALT", &::VORN_USER_SALT},
    {NamesTable::SPACE_GLOBAL, "VORN_HASH_TIME", &::VORN_HASH_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUPS", &::VORN_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUPS_PAC", &::VORN_GROUPS_PAC},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUPS_PAC_FROM_USER", &::VORN_GROUPS_PAC_FROM_USER},
    {NamesTable::SPACE_GLOBAL, "VORN_PAC_FROM_USER_EXPIRE_TIME", &::VORN_PAC_FROM_USER_EXPIRE_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUPS_PAC_PKINIT", &::VORN_GROUPS_PAC_PKINIT},
    {NamesTable::SPACE_GLOBAL, "VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME", &::VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_LDAP_FILTER", &::VORN_LDAP_FILTER},
    {NamesTable::SPACE_GLOBAL, "VORN_OBJECT_CATEGORY", &::VORN_OBJECT_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "VORN_EXTOBJ_USN", &::VORN_EXTOBJ_USN},
    {NamesTable::SPACE_GLOBAL, "VORN_PREFER_AD_LOGIN", &::VORN_PREFER_AD_LOGIN},
    {NamesTable::SPACE_GLOBAL, "VORN_PRIMARY_GROUP", &::VORN_PRIMARY_GROUP},
    {NamesTable::SPACE_GLOBAL, "VORN_UNIX_GROUPS", &::VORN_UNIX_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_UNIX_GIDS", &::VORN_UNIX_GIDS},
    {NamesTable::SPACE_GLOBAL, "VORN_REQUIRED_GIDS", &::VORN_REQUIRED_GIDS},
    {NamesTable::SPACE_GLOBAL, "VORN_REQUIRED_GROUPS", &::VORN_REQUIRED_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_FAILED_AUTH_COUNT", &::VORN_FAILED_AUTH_COUNT},
    {NamesTable::SPACE_GLOBAL, "VORN_LOCKOUT_TIME", &::VORN_LOCKOUT_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_UPDATE_MEMBERSHIP_NEEDED", &::VORN_UPDATE_MEMBERSHIP_NEEDED},
    {NamesTable::SPACE_GLOBAL, "VORN_MEMBERSHIP_ACQUIRED", &::VORN_MEMBERSHIP_ACQUIRED},
    {NamesTable::SPACE_GLOBAL, "VORN_UNIX_MEMBERSHIP_ACQUIRED", &::VORN_UNIX_MEMBERSHIP_ACQUIRED},
    {NamesTable::SPACE_GLOBAL, "VORN_FOREST_NAME", &::VORN_FOREST_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_DOMAIN_NAME", &::VORN_DOMAIN_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_GC_LIST", &::VORN_GC_LIST},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_LIST", &::VORN_DC_LIST},
    {NamesTable::SPACE_GLOBAL, "VORN_DEAD", &::VORN_DEAD},
    {NamesTable::SPACE_GLOBAL, "VORN_LAST_SWEEP", &::VORN_LAST_SWEEP},
    {NamesTable::SPACE_GLOBAL, "VORN_DNS_NAME", &::VORN_DNS_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_GOOD", &::VORN_DC_GOOD},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_LAST_RESPONSE_TIME", &::VORN_DC_LAST_RESPONSE_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_LAST_SNIFF", &::VORN_DC_LAST_SNIFF},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_TYPE", &::VORN_DC_TYPE},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_FLAGS", &::VORN_DC_FLAGS},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_NBDOMAIN_NAME", &::VORN_DC_NBDOMAIN_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_SITE", &::VORN_DC_SITE},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_CLOSEST_SITE", &::VORN_DC_CLOSEST_SITE},
    {NamesTable::SPACE_GLOBAL, "VORN_DC_VERSION", &::VORN_DC_VERSION},
    {NamesTable::SPACE_GLOBAL, "VORN_PSO_MAX_PW_AGE", &::VORN_PSO_MAX_PW_AGE},
    {NamesTable::SPACE_GLOBAL, "VORN_PSO_MIN_PW_AGE", &::VORN_PSO_MIN_PW_AGE},
    {NamesTable::SPACE_GLOBAL, "VORN_PSO_BADCOUNT", &::VORN_PSO_BADCOUNT},
    {NamesTable::SPACE_GLOBAL, "VORN_PSO_DURATION", &::VORN_PSO_DURATION},
    {NamesTable::SPACE_GLOBAL, "VORN_NETGROUP_NAME", &::VORN_NETGROUP_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_NETGROUP_MEMBER_GROUPS", &::VORN_NETGROUP_MEMBER_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_NETGROUP_TRIPLES", &::VORN_NETGROUP_TRIPLES},
    {NamesTable::SPACE_GLOBAL, "VORN_NETGROUP_ALL_TRIPLES", &::VORN_NETGROUP_ALL_TRIPLES},
    {NamesTable::SPACE_GLOBAL, "VORN_NETGROUP_AD_GROUPS", &::VORN_NETGROUP_AD_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_PROTOCOL_NAME", &::VORN_PROTOCOL_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_PROTOCOL_NUMBER", &::VORN_PROTOCOL_NUMBER},
    {NamesTable::SPACE_GLOBAL, "VORN_PROTOCOL_ALIASES", &::VORN_PROTOCOL_ALIASES},
    {NamesTable::SPACE_GLOBAL, "VORN_RPC_NAME", &::VORN_RPC_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_RPC_NUMBER", &::VORN_RPC_NUMBER},
    {NamesTable::SPACE_GLOBAL, "VORN_RPC_ALIASES", &::VORN_RPC_ALIASES},
    {NamesTable::SPACE_GLOBAL, "VORN_NET_NAME", &::VORN_NET_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_NET_NET", &::VORN_NET_NET},
    {NamesTable::SPACE_GLOBAL, "VORN_NET_ALIASES", &::VORN_NET_ALIASES},
    {NamesTable::SPACE_GLOBAL, "VORN_HOST_NAME", &::VORN_HOST_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_HOST_IPADDR", &::VORN_HOST_IPADDR},
    {NamesTable::SPACE_GLOBAL, "VORN_HOST_ALIASES", &::VORN_HOST_ALIASES},
    {NamesTable::SPACE_GLOBAL, "VORN_ETHER_ADDR", &::VORN_ETHER_ADDR},
    {NamesTable::SPACE_GLOBAL, "VORN_ETHER_NAME", &::VORN_ETHER_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_ALIAS_NAME", &::VORN_ALIAS_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_ALIAS_MEMBERS", &::VORN_ALIAS_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "VORN_SERVICE_NAME", &::VORN_SERVICE_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_SERVICE_PORT", &::VORN_SERVICE_PORT},
    {NamesTable::SPACE_GLOBAL, "VORN_SERVICE_PROTO", &::VORN_SERVICE_PROTO},
    {NamesTable::SPACE_GLOBAL, "VORN_SERVICE_ALIASES", &::VORN_SERVICE_ALIASES},
    {NamesTable::SPACE_GLOBAL, "VORN_AUUSER_NAME", &::VORN_AUUSER_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_AUUSER_ALWAYS", &::VORN_AUUSER_ALWAYS},
    {NamesTable::SPACE_GLOBAL, "VORN_AUUSER_NEVER", &::VORN_AUUSER_NEVER},
    {NamesTable::SPACE_GLOBAL, "VORN_PROF_ATTR_NAME", &::VORN_PROF_ATTR_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_PROF_ATTR_RES1", &::VORN_PROF_ATTR_RES1},
    {NamesTable::SPACE_GLOBAL, "VORN_PROF_ATTR_RES2", &::VORN_PROF_ATTR_RES2},
    {NamesTable::SPACE_GLOBAL, "VORN_PROF_ATTR_DESC", &::VORN_PROF_ATTR_DESC},
    {NamesTable::SPACE_GLOBAL, "VORN_PROF_ATTR_ATTR", &::VORN_PROF_ATTR_ATTR},
    {NamesTable::SPACE_GLOBAL, "VORN_EXEC_ATTR_NAME", &::VORN_EXEC_ATTR_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_EXEC_ATTR_POLICY", &::VORN_EXEC_ATTR_POLICY},
    {NamesTable::SPACE_GLOBAL, "VORN_EXEC_ATTR_TYPE", &::VORN_EXEC_ATTR_TYPE},
    {NamesTable::SPACE_GLOBAL, "VORN_EXEC_ATTR_RES1", &::VORN_EXEC_ATTR_RES1},
    {NamesTable::SPACE_GLOBAL, "VORN_EXEC_ATTR_RES2", &::VORN_EXEC_ATTR_RES2},
    {NamesTable::SPACE_GLOBAL, "VORN_EXEC_ATTR_ID", &::VORN_EXEC_ATTR_ID},
    {NamesTable::SPACE_GLOBAL, "VORN_EXEC_ATTR_ATTR", &::VORN_EXEC_ATTR_ATTR},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH_ATTR_NAME", &::VORN_AUTH_ATTR_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH_ATTR_RES1", &::VORN_AUTH_ATTR_RES1},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH_ATTR_RES2", &::VORN_AUTH_ATTR_RES2},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH_ATTR_SHORT_DESC", &::VORN_AUTH_ATTR_SHORT_DESC},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH_ATTR_LONG_DESC", &::VORN_AUTH_ATTR_LONG_DESC},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTH_ATTR_ATTR", &::VORN_AUTH_ATTR_ATTR},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_ATTR_NAME", &::VORN_USER_ATTR_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_ATTR_QUALIFIER", &::VORN_USER_ATTR_QUALIFIER},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_ATTR_RES1", &::VORN_USER_ATTR_RES1},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_ATTR_RES2", &::VORN_USER_ATTR_RES2},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_ATTR_ATTR", &::VORN_USER_ATTR_ATTR},
    {NamesTable::SPACE_GLOBAL, "VORN_BOOTPARAMS_NAME", &::VORN_BOOTPARAMS_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_BOOTPARAMS_DESC", &::VORN_BOOTPARAMS_DESC},
    {NamesTable::SPACE_GLOBAL, "VORN_PRINTER_NAME", &::VORN_PRINTER_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_PRINTER_DESC", &::VORN_PRINTER_DESC},
    {NamesTable::SPACE_GLOBAL, "VORN_PRINTER_ALIASES", &::VORN_PRINTER_ALIASES},
    {NamesTable::SPACE_GLOBAL, "VORN_PROJECT_NAME", &::VORN_PROJECT_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_PROJECT_PROJID", &::VORN_PROJECT_PROJID},
    {NamesTable::SPACE_GLOBAL, "VORN_PROJECT_COMMENT", &::VORN_PROJECT_COMMENT},
    {NamesTable::SPACE_GLOBAL, "VORN_PROJECT_USERS", &::VORN_PROJECT_USERS},
    {NamesTable::SPACE_GLOBAL, "VORN_PROJECT_GROUPS", &::VORN_PROJECT_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_PROJECT_ATTR", &::VORN_PROJECT_ATTR},
    {NamesTable::SPACE_GLOBAL, "VORN_NETMASK_NAME", &::VORN_NETMASK_NAME},
    {NamesTable::SPACE_GLOBAL, "VORN_NETMASK_MASK", &::VORN_NETMASK_MASK},
    {NamesTable::SPACE_GLOBAL, "VORN_NSSENTRY_INVALID", &::VORN_NSSENTRY_INVALID},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTO_KEY", &::VORN_AUTO_KEY},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTO_INFO", &::VORN_AUTO_INFO},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTO_COMMENT", &::VORN_AUTO_COMMENT},
    {NamesTable::SPACE_GLOBAL, "VORN_AUTO_MAPNAME", &::VORN_AUTO_MAPNAME},
    {NamesTable::SPACE_GLOBAL, "AD_DN", &::AD_DN},
    {NamesTable::SPACE_GLOBAL, "AD_SERVER", &::AD_SERVER},
    {NamesTable::SPACE_GLOBAL, "GP_SAMACCOUNTTYPE", &::GP_SAMACCOUNTTYPE},
    {NamesTable::SPACE_GLOBAL, "VORN_NONEXIST", &::VORN_NONEXIST},
    {NamesTable::SPACE_GLOBAL, "VORN_CN_NONEXIST", &::VORN_CN_NONEXIST},
    {NamesTable::SPACE_GLOBAL, "VORN_CN_MARKER", &::VORN_CN_MARKER},
    {NamesTable::SPACE_GLOBAL, "VORN_LOCAL_ACCT_MARKER", &::VORN_LOCAL_ACCT_MARKER},
    {NamesTable::SPACE_GLOBAL, "VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST", &::VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST},
    {NamesTable::SPACE_GLOBAL, "VORN_SEARCH_MARKER", &::VORN_SEARCH_MARKER},
    {NamesTable::SPACE_GLOBAL, "VORN_MARKER_CATEGORY", &::VORN_MARKER_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "VORN_SEARCH_LIST", &::VORN_SEARCH_LIST},
    {NamesTable::SPACE_GLOBAL, "VORN_SEARCH_SID_LIST", &::VORN_SEARCH_SID_LIST},
    {NamesTable::SPACE_GLOBAL, "VORN_SEARCH_SID_LIST_POPULATED", &::VORN_SEARCH_SID_LIST_POPULATED},
    {NamesTable::SPACE_GLOBAL, "AD_CATEGORY_SCHEMA", &::AD_CATEGORY_SCHEMA},
    {NamesTable::SPACE_GLOBAL, "VORN_EXT_CATEGORY", &::VORN_EXT_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "VORN_ZONE_CATEGORY", &::VORN_ZONE_CATEGORY},
    {NamesTable::SPACE_GLOBAL, "VORN_LAST_PREVAL_USERS", &::VORN_LAST_PREVAL_USERS},
    {NamesTable::SPACE_GLOBAL, "VORN_COMPUTER_GROUPS", &::VORN_COMPUTER_GROUPS},
    {NamesTable::SPACE_GLOBAL, "VORN_CN_FOREIGN_USER", &::VORN_CN_FOREIGN_USER},
    {NamesTable::SPACE_GLOBAL, "VORN_FOREIGN_SERVER", &::VORN_FOREIGN_SERVER},
    {NamesTable::SPACE_GLOBAL, "VORN_IS_FAKEOBJECT", &::VORN_IS_FAKEOBJECT},
    {NamesTable::SPACE_GLOBAL, "PRIVATE_GROUP_CN", &::PRIVATE_GROUP_CN},
    {NamesTable::SPACE_GLOBAL, "AD_ADM_DESCRIPTION", &::AD_ADM_DESCRIPTION},
    {NamesTable::SPACE_GLOBAL, "AZ_ROLE_OPS", &::AZ_ROLE_OPS},
    {NamesTable::SPACE_GLOBAL, "AZ_ROLE_CLASS", &::AZ_ROLE_CLASS},
    {NamesTable::SPACE_GLOBAL, "AZ_ROLE_MEMBERS", &::AZ_ROLE_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "AZ_ROLE_TASKS", &::AZ_ROLE_TASKS},
    {NamesTable::SPACE_GLOBAL, "AZ_APP_CLASS", &::AZ_APP_CLASS},
    {NamesTable::SPACE_GLOBAL, "AZ_APP_GROUP_QUERY", &::AZ_APP_GROUP_QUERY},
    {NamesTable::SPACE_GLOBAL, "AZ_APP_GROUP_NON_MEMBERS", &::AZ_APP_GROUP_NON_MEMBERS},
    {NamesTable::SPACE_GLOBAL, "AZ_APP_DATA", &::AZ_APP_DATA},
    {NamesTable::SPACE_GLOBAL, "AZ_APP_NAME", &::AZ_APP_NAME},
    {NamesTable::SPACE_GLOBAL, "AZ_OP_CLASS", &::AZ_OP_CLASS},
    {NamesTable::SPACE_GLOBAL, "AZ_OP_ID", &::AZ_OP_ID},
    {NamesTable::SPACE_GLOBAL, "AZ_SCOPE_CLASS", &::AZ_SCOPE_CLASS},
    {NamesTable::SPACE_GLOBAL, "AZ_SCOPE_NAME", &::AZ_SCOPE_NAME},
    {NamesTable::SPACE_GLOBAL, "AZ_STORE_CLASS", &::AZ_STORE_CLASS},
    {NamesTable::SPACE_GLOBAL, "AZ_TASK_CLASS", &::AZ_TASK_CLASS},
    {NamesTable::SPACE_GLOBAL, "AZ_TASK_IS_ROLE", &::AZ_TASK_IS_ROLE},
    {NamesTable::SPACE_GLOBAL, "AZ_TASK_OPS", &::AZ_TASK_OPS},
    {NamesTable::SPACE_GLOBAL, "AZ_TASK_OPS_BL", &::AZ_TASK_OPS_BL},
    {NamesTable::SPACE_GLOBAL, "AZ_TASK_TASKS", &::AZ_TASK_TASKS},
    {NamesTable::SPACE_GLOBAL, "AZ_ADMIN_MANAGER_CLASS", &::AZ_ADMIN_MANAGER_CLASS},
    {NamesTable::SPACE_GLOBAL, "AD_WBEM_PATH", &::AD_WBEM_PATH},
    {NamesTable::SPACE_GLOBAL, "AD_WWW_HOME_PAGE", &::AD_WWW_HOME_PAGE},
    {NamesTable::SPACE_GLOBAL, "AD_DN_ONLY", &::AD_DN_ONLY},
    {NamesTable::SPACE_GLOBAL, "AD_ALL_OBJECTS", &::AD_ALL_OBJECTS},
    {NamesTable::SPACE_GLOBAL, "AD_NETLOGON", &::AD_NETLOGON},
    {NamesTable::SPACE_GLOBAL, "SAM_PREFIX", &::SAM_PREFIX},
    {NamesTable::SPACE_GLOBAL, "UPN_PREFIX", &::UPN_PREFIX},
    {NamesTable::SPACE_GLOBAL, "ALTGUID_ATTR", &::ALTGUID_ATTR},
    {NamesTable::SPACE_GLOBAL, "VORN_OBJECT_EXPIRETIME", &::VORN_OBJECT_EXPIRETIME},
    {NamesTable::SPACE_GLOBAL, "VORN_USER_REAL_SHELL", &::VORN_USER_REAL_SHELL},
    {NamesTable::SPACE_GLOBAL, "VORN_ATTRIBUTE_HASH", &::VORN_ATTRIBUTE_HASH},
    {NamesTable::SPACE_GLOBAL, "VORN_OBJ_REFRESHED_FROM_AD", &::VORN_OBJ_REFRESHED_FROM_AD},
    {NamesTable::SPACE_GLOBAL, "VORN_UNKNOWN_SIDS", &::VORN_UNKNOWN_SIDS},
    {NamesTable::SPACE_GLOBAL, "VORN_UNKNOWN_SIDS_TEMP", &::VORN_UNKNOWN_SIDS_TEMP},
    {NamesTable::SPACE_GLOBAL, "VORN_CPUSTAT_TIME", &::VORN_CPUSTAT_TIME},
    {NamesTable::SPACE_GLOBAL, "VORN_CPUSTAT_USAGE", &::VORN_CPUSTAT_USAGE},
    {NamesTable::SPACE_GLOBAL, "VORN_CPUSTAT_NCORE", &::VORN_CPUSTAT_NCORE},
    {NamesTable::SPACE_GLOBAL, "AUTOMOUNT_MAP_VERSION", &::AUTOMOUNT_MAP_VERSION},
    {NamesTable::SPACE_GLOBAL, "NETGROUP_VERSION", &::NETGROUP_VERSION},
    {NamesTable::SPACE_GLOBAL, "NETGROUP_VERSION2", &::NETGROUP_VERSION2},
    {NamesTable::SPACE_GLOBAL, "PROTOCOL_VERSION", &::PROTOCOL_VERSION},
    {NamesTable::SPACE_GLOBAL, "RPC_VERSION", &::RPC_VERSION},
    {NamesTable::SPACE_GLOBAL, "HOST_VERSION", &::HOST_VERSION},
    {NamesTable::SPACE_GLOBAL, "ETHER_VERSION", &::ETHER_VERSION},
    {NamesTable::SPACE_GLOBAL, "NET_VERSION", &::NET_VERSION},
    {NamesTable::SPACE_GLOBAL, "NETMASK_VERSION", &::NETMASK_VERSION},
    {NamesTable::SPACE_GLOBAL, "ALIAS_VERSION", &::ALIAS_VERSION},
    {NamesTable::SPACE_GLOBAL, "SERVICE_VERSION", &::SERVICE_VERSION},
    {NamesTable::SPACE_GLOBAL, "AUUSER_VERSION", &::AUUSER_VERSION},
    {NamesTable::SPACE_GLOBAL, "PROFATTR_VERSION", &::PROFATTR_VERSION},
    {NamesTable::SPACE_GLOBAL, "EXECATTR_VERSION", &::EXECATTR_VERSION},
    {NamesTable::SPACE_GLOBAL, "AUTHATTR_VERSION", &::AUTHATTR_VERSION},
    {NamesTable::SPACE_GLOBAL, "USERATTR_VERSION", &::USERATTR_VERSION},
    {NamesTable::SPACE_GLOBAL, "BOOTPARAMS_VERSION", &::BOOTPARAMS_VERSION},
    {NamesTable::SPACE_GLOBAL, "PRINTER_VERSION", &::PRINTER_VERSION},
    {NamesTable::SPACE_GLOBAL, "PROJECT_VERSION", &::PROJECT_VERSION},
    {NamesTable::SPACE_GLOBAL, "AUTOMOUNT_VERSION", &::AUTOMOUNT_VERSION},
    {NamesTable::SPACE_GLOBAL, "AUTOMASTER_VERSION", &::AUTOMASTER_VERSION},
    {NamesTable::SPACE_GLOBAL, "NETGROUP_VERSION_GUID", &::NETGROUP_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "PROTOCOL_VERSION_GUID", &::PROTOCOL_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "RPC_VERSION_GUID", &::RPC_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "HOST_VERSION_GUID", &::HOST_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "ETHER_VERSION_GUID", &::ETHER_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "NET_VERSION_GUID", &::NET_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "NETMASK_VERSION_GUID", &::NETMASK_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "ALIAS_VERSION_GUID", &::ALIAS_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "SERVICE_VERSION_GUID", &::SERVICE_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "AUUSER_VERSION_GUID", &::AUUSER_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "PROFATTR_VERSION_GUID", &::PROFATTR_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "EXECATTR_VERSION_GUID", &::EXECATTR_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "AUTHATTR_VERSION_GUID", &::AUTHATTR_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "USERATTR_VERSION_GUID", &::USERATTR_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "BOOTPARAMS_VERSION_GUID", &::BOOTPARAMS_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "PRINTER_VERSION_GUID", &::PRINTER_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "PROJECT_VERSION_GUID", &::PROJECT_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "AUTOMOUNT_VERSION_GUID", &::AUTOMOUNT_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "AUTOMASTER_VERSION_GUID", &::AUTOMASTER_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "GENERIC_VERSION_GUID", &::GENERIC_VERSION_GUID},
    {NamesTable::SPACE_GLOBAL, "AUTH1_ATTR", &::AUTH1_ATTR},
    {NamesTable::SPACE_GLOBAL, "AUTH2_ATTR", &::AUTH2_ATTR},
    {NamesTable::SPACE_GLOBAL, "REGISTRY_ATTR", &::REGISTRY_ATTR},
    {NamesTable::SPACE_GLOBAL, "SYSTEM_ATTR", &::SYSTEM_ATTR},
    {NamesTable::SPACE_GLOBAL, "ACCT_LOCKED_ATTR", &::ACCT_LOCKED_ATTR},
    {NamesTable::SPACE_GLOBAL, "EXPIRES_ATTR", &::EXPIRES_ATTR},
    {NamesTable::SPACE_GLOBAL, "MAXAGE_ATTR", &::MAXAGE_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINAGE_ATTR", &::MINAGE_ATTR},
    {NamesTable::SPACE_GLOBAL, "ADMIN_ATTR", &::ADMIN_ATTR},
    {NamesTable::SPACE_GLOBAL, "ADMGROUPS_ATTR", &::ADMGROUPS_ATTR},
    {NamesTable::SPACE_GLOBAL, "AUDITCLASSES_ATTR", &::AUDITCLASSES_ATTR},
    {NamesTable::SPACE_GLOBAL, "CORE_COMPRESS_ATTR", &::CORE_COMPRESS_ATTR},
    {NamesTable::SPACE_GLOBAL, "CORE_PATH_ATTR", &::CORE_PATH_ATTR},
    {NamesTable::SPACE_GLOBAL, "CORE_PATHNAME_ATTR", &::CORE_PATHNAME_ATTR},
    {NamesTable::SPACE_GLOBAL, "CORE_NAMING_ATTR", &::CORE_NAMING_ATTR},
    {NamesTable::SPACE_GLOBAL, "CORE_NAME_ATTR", &::CORE_NAME_ATTR},
    {NamesTable::SPACE_GLOBAL, "DAEMON_ATTR", &::DAEMON_ATTR},
    {NamesTable::SPACE_GLOBAL, "DCE_EXPORT_ATTR", &::DCE_EXPORT_ATTR},
    {NamesTable::SPACE_GLOBAL, "DICTIONLIST_ATTR", &::DICTIONLIST_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINLOWERALPHA_ATTR", &::MINLOWERALPHA_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINUPPERALPHA_ATTR", &::MINUPPERALPHA_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINDIGIT_ATTR", &::MINDIGIT_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINSPECIAL_ATTR", &::MINSPECIAL_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINALPHA_ATTR", &::MINALPHA_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINDIFF_ATTR", &::MINDIFF_ATTR},
    {NamesTable::SPACE_GLOBAL, "MAXREPEATS_ATTR", &::MAXREPEATS_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINLEN_ATTR", &::MINLEN_ATTR},
    {NamesTable::SPACE_GLOBAL, "MINOTHER_ATTR", &::MINOTHER_ATTR},
    {NamesTable::SPACE_GLOBAL, "MAXEXPIRED_ATTR_ATTR", &::MAXEXPIRED_ATTR_ATTR},
    {NamesTable::SPACE_GLOBAL, "HISTEXPIRE_ATTR_ATTR", &::HISTEXPIRE_ATTR_ATTR},
    {NamesTable::SPACE_GLOBAL, "HISTESIZE_ATTR_ATTR", &::HISTESIZE_ATTR_ATTR},
    {NamesTable::SPACE_GLOBAL, "LOGINCHK_ATTR", &::LOGINCHK_ATTR},
    {NamesTable::SPACE_GLOBAL, "LOGINTIMES_ATTR", &::LOGINTIMES_ATTR},
    {NamesTable::SPACE_GLOBAL, "LOGINRETRIES_ATTR", &::LOGINRETRIES_ATTR},
    {NamesTable::SPACE_GLOBAL, "PROJECTS_ATTR", &::PROJECTS_ATTR},
    {NamesTable::SPACE_GLOBAL, "PWDCHECKS_ATTR", &::PWDCHECKS_ATTR},
    {NamesTable::SPACE_GLOBAL, "PWDWARNTIME_ATTR", &::PWDWARNTIME_ATTR},
    {NamesTable::SPACE_GLOBAL, "RLOGINCHK_ATTR", &::RLOGINCHK_ATTR},
    {NamesTable::SPACE_GLOBAL, "TELNETCHK_ATTR", &::TELNETCHK_ATTR},
    {NamesTable::SPACE_GLOBAL, "SUCHK_ATTR", &::SUCHK_ATTR},
    {NamesTable::SPACE_GLOBAL, "SUGROUPS_ATTR", &::SUGROUPS_ATTR},
    {NamesTable::SPACE_GLOBAL, "TPATH_ATTR", &::TPATH_ATTR},
    {NamesTable::SPACE_GLOBAL, "TTY_ATTR", &::TTY_ATTR},
    {NamesTable::SPACE_GLOBAL, "UMASK_ATTR", &::UMASK_ATTR},
    {NamesTable::SPACE_GLOBAL, "EFS_ADMINKS_ACCESS_ATTR", &::EFS_ADMINKS_ACCESS_ATTR},
    {NamesTable::SPACE_GLOBAL, "EFS_CHANGE_BY_USER_ATTR", &::EFS_CHANGE_BY_USER_ATTR},
    {NamesTable::SPACE_GLOBAL, "EFS_FILE_ALGO_ATTR", &::EFS_FILE_ALGO_ATTR},
    {NamesTable::SPACE_GLOBAL, "EFS_KS_MODE_ATTR", &::EFS_KS_MODE_ATTR},
    {NamesTable::SPACE_GLOBAL, "EFS_KS_ACCESS_ATTR", &::EFS_KS_ACCESS_ATTR},
    {NamesTable::SPACE_GLOBAL, "EFS_KS_ALGO_ATTR", &::EFS_KS_ALGO_ATTR},
    {NamesTable::SPACE_GLOBAL, "UDEFSL_ATTR", &::UDEFSL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UMAXSL_ATTR", &::UMAXSL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UMINSL_ATTR", &::UMINSL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UDEFTL_ATTR", &::UDEFTL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UMAXTL_ATTR", &::UMAXTL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UMINTL_ATTR", &::UMINTL_ATTR},
    {NamesTable::SPACE_GLOBAL, "USL_ATTR", &::USL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UEFFSL_ATTR", &::UEFFSL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UTL_ATTR", &::UTL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UEFFTL_ATTR", &::UEFFTL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UMAXCL_ATTR", &::UMAXCL_ATTR},
    {NamesTable::SPACE_GLOBAL, "UMINCL_ATTR", &::UMINCL_ATTR},
    {NamesTable::SPACE_GLOBAL, "CAPABILITIES_ATTR", &::CAPABILITIES_ATTR},
    {NamesTable::SPACE_GLOBAL, "DFLT_ROLES_ATTR", &::DFLT_ROLES_ATTR},
    {NamesTable::SPACE_GLOBAL, "UFSIZE_ATTR", &::UFSIZE_ATTR},
    {NamesTable::SPACE_GLOBAL, "UCORE_ATTR", &::UCORE_ATTR},
    {NamesTable::SPACE_GLOBAL, "UCPU_ATTR", &::UCPU_ATTR},
    {NamesTable::SPACE_GLOBAL, "UDATA_ATTR", &::UDATA_ATTR},
    {NamesTable::SPACE_GLOBAL, "URSS_ATTR", &::URSS_ATTR},
    {NamesTable::SPACE_GLOBAL, "USTACK_ATTR", &::USTACK_ATTR},
    {NamesTable::SPACE_GLOBAL, "UNOFILES_ATTR", &::UNOFILES_ATTR},
    {NamesTable::SPACE_GLOBAL, "UFSIZE_HARD_ATTR", &::UFSIZE_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "UCORE_HARD_ATTR", &::UCORE_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "UCPU_HARD_ATTR", &::UCPU_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "UDATA_HARD_ATTR", &::UDATA_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "URSS_HARD_ATTR", &::URSS_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "USTACK_HARD_ATTR", &::USTACK_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "UNOFILES_HARD_ATTR", &::UNOFILES_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "UTHREADS_ATTR", &::UTHREADS_ATTR},
    {NamesTable::SPACE_GLOBAL, "UNPROC_ATTR", &::UNPROC_ATTR},
    {NamesTable::SPACE_GLOBAL, "UTHREADS_HARD_ATTR", &::UTHREADS_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "UNPROC_HARD_ATTR", &::UNPROC_HARD_ATTR},
    {NamesTable::SPACE_GLOBAL, "ULIMIT_ATTR", &::ULIMIT_ATTR},
    {NamesTable::SPACE_GLOBAL, "SYSENV_ATTR", &::SYSENV_ATTR},
    {NamesTable::SPACE_GLOBAL, "USRENV_ATTR", &::USRENV_ATTR},
    {NamesTable::SPACE_GLOBAL, "ROLES_ATTR", &::ROLES_ATTR},
    {NamesTable::SPACE_GLOBAL, "PASSWD_ATTR", &::PASSWD_ATTR},
    {NamesTable::SPACE_GLOBAL, "LASTUP_ATTR", &::LASTUP_ATTR},
    {NamesTable::SPACE_GLOBAL, "FLAGS_ATTR", &::FLAGS_ATTR},
    {NamesTable::SPACE_GLOBAL, "LASTTIME_ATTR", &::LASTTIME_ATTR},
    {NamesTable::SPACE_GLOBAL, "ULASTTIME_ATTR", &::ULASTTIME_ATTR},
    {NamesTable::SPACE_GLOBAL, "LASTTTY_ATTR", &::LASTTTY_ATTR},
    {NamesTable::SPACE_GLOBAL, "ULASTTTYATTR", &::ULASTTTYATTR},
    {NamesTable::SPACE_GLOBAL, "LASTHOST_ATTR", &::LASTHOST_ATTR},
    {NamesTable::SPACE_GLOBAL, "ULASTHOST_ATTR", &::ULASTHOST_ATTR},
    {NamesTable::SPACE_GLOBAL, "ULOGCNT_ATTR", &::ULOGCNT_ATTR},
    {NamesTable::SPACE_GLOBAL, "ADMS_ATTR", &::ADMS_ATTR},
    {NamesTable::SPACE_GLOBAL, "TEVRA_PRIMARYGROUP_PRIORITY", &::TEVRA_PRIMARYGROUP_PRIORITY},
    {NamesTable::SPACE_GLOBAL, "LOCAL_GROUP_MEMBERS", &::LOCAL_GROUP_MEMBERS},
};

}  // namespace

const std::vector<NamesTable::Entry>& NamesTable::all() {
  static const std::vector<Entry> entries(ENTRIES, ENTRIES + sizeof(ENTRIES) / sizeof(ENTRIES[0]));
  return entries;
}

size_t NamesTable::count(Space space) {
  size_t n = 0;
  for (const Entry& e : ENTRIES) {
    if (e.space == space) ++n;
  }
  return n;
}

const char* NamesTable::spaceName(Space space) {
  switch (space) {
    case SPACE_PN:
      return "vorn::PN";
    case SPACE_FN:
      return "vorn::FN";
    case SPACE_GLOBAL:
      break;
  }
  return "";
}

}  // namespace vorn
