// The constants of the names table. They are built with the highest start-up
// priority a program may request, so that every other unit's start-up code
// (which runs at the default priority) already finds them holding their values;
// within this unit they are built in table order, so a constant defined as a
// copy of another is built after its source. They are destroyed after main
// returns, in reverse order.
#include "juvo/lumo/names.h"

// Defines the string constants that the program shares: configuration keys, names of directory
// attributes and object categories, the agent's own underscore attributes, GUID texts and markers.
// There is no logic here. Each constant is a std::string with static storage, so code may hold
// references to it while main runs. The attribute in this macro is a GCC and Clang extension; 0 to
// 100 are reserved for the implementation and lower numbers run earlier. It orders start-up code
// within one linked program or shared library, and it is accepted only on namespace-scope objects
// of class type, so a plain char pointer could not carry it.
#define JUVO_NAMES_FIRST __attribute__((init_priority(101)))

// ---- Run-queue names
const std::string MAIN_RUN_QUEUE JUVO_NAMES_FIRST = "bg-MAIN";
// In C++ a const object at namespace scope is local to its unit unless an extern declaration has
// been seen first. A constant added to this table therefore also needs a declaration in names.h,
// which is included above, before another unit can link to it.
const std::string SECOND_RUN_QUEUE JUVO_NAMES_FIRST = "bg-SECOND";

// ---- Logging
namespace vorn {
namespace PN {
// A bare word, unlike the dotted logger.* texts after it, so a scan of settings for the leading
// text "logger." does not meet it.
const std::string ROOT_LOGGER_NAME JUVO_NAMES_FIRST = "log";
// The table has four separate program.ignore keys, under logger, nss, pam.config and pam.mfa. They
// are different texts, so a program listed under one of them is not thereby listed under the
// others.
const std::string LOGGER_PROGRAM_IGNORE JUVO_NAMES_FIRST = "logger.program.ignore";
const std::string LOGGER_DESTINATION JUVO_NAMES_FIRST = "logger.destination";
const std::string LOGGER_FACILITY JUVO_NAMES_FIRST = "logger.facility";
const std::string LOGGER_OPENLOG JUVO_NAMES_FIRST = "logger.openlog";
// The unit is not part of the text, nor is it for the memory buffer size or the file size limit
// below. Whoever changes a default or documents the setting has to take the unit from the code
// that reads it.
const std::string LOGGER_QUEUE_SIZE JUVO_NAMES_FIRST = "logger.queue.size";
const std::string LOGGER_SHOW_MORE JUVO_NAMES_FIRST = "logger.showmore";
const std::string LOGGER_FILE_MAXCOUNT JUVO_NAMES_FIRST = "logger.file.maxcount";
const std::string LOGGER_FILE_MAXSIZE JUVO_NAMES_FIRST = "logger.file.maxsize";
const std::string LOGGER_FILE_FLUSH_FREQUENCY JUVO_NAMES_FIRST = "logger.file.flush.frequency";
const std::string LOGGER_FILE_ZIP_BACKUP JUVO_NAMES_FIRST = "logger.file.zip.backup";
const std::string ROOT_MEMORY_NAME JUVO_NAMES_FIRST = "logger.memory.log";
const std::string LOGGER_MEMORY_ENABLED JUVO_NAMES_FIRST = "logger.memory.enabled";
const std::string LOGGER_MEMORY_SIZE JUVO_NAMES_FIRST = "logger.memory.bufsize";
// Has the same text as ROOT_MEMORY_NAME, "logger.memory.log", but from a literal of its own. Used
// as keys of one map, the two constants reach the same entry; edited in one place only, they part.
const std::string LOGGER_MEMORY_LOG_LEVEL JUVO_NAMES_FIRST = "logger.memory.log";
}  // namespace PN
}  // namespace vorn

// ---- Pluggable authentication
namespace vorn {
namespace PN {
const std::string PAM_SET_ENV JUVO_NAMES_FIRST = "pam.setenv";
// Keys ending in ".mesg" name message texts, while the same key without that ending, where there
// is one, names the setting itself. For example "pam.homedir.create" stands beside
// "pam.homedir.create.mesg". Because the shorter text begins the longer one, such keys have to be
// compared whole and not by their leading part.
const std::string PAM_PWD_MSG JUVO_NAMES_FIRST = "pam.password.enter.mesg";
const std::string PAM_CHG_MSG JUVO_NAMES_FIRST = "pam.password.change.mesg";
const std::string PAM_MUST_CHANGE_PW_MSG JUVO_NAMES_FIRST = "pam.password.change.required.mesg";
const std::string PAM_OLD_MSG JUVO_NAMES_FIRST = "pam.password.old.mesg";
const std::string PAM_NEW_MSG JUVO_NAMES_FIRST = "pam.password.new.mesg";
// The text says confirm, so in spite of RENEW in the constant's name this belongs with the old and
// new password prompts and not with the ticket keys under "krb5.cache.renew".
const std::string PAM_RENEW_MSG JUVO_NAMES_FIRST = "pam.password.confirm.mesg";
const std::string PAM_ACCOUNT_LOCKED_MSG JUVO_NAMES_FIRST = "pam.account.locked.mesg";
const std::string PAM_ACCT_EXPIRED_MSG JUVO_NAMES_FIRST = "pam.account.expired.mesg";
const std::string PAM_ACCT_DISABLED_MSG JUVO_NAMES_FIRST = "pam.account.disabled.mesg";
const std::string PAM_WORKSTATION_DENIED_MSG JUVO_NAMES_FIRST = "pam.workstation.denied.mesg";
const std::string PAM_AUTHFAIL_MSG JUVO_NAMES_FIRST = "pam.auth.failure.mesg";
const std::string PAM_AUTH_CREATE_KRB5_CACHE JUVO_NAMES_FIRST = "pam.auth.create.krb5.cache";
// Text and name order their words differently here: the key is filed under "pam.password.new",
// next to the new-password prompt, so searching a configuration for "nomatch" finds nothing.
const std::string PAM_NOMATCH_MSG JUVO_NAMES_FIRST = "pam.password.new.mismatch.mesg";
const std::string PAM_NONULL_MSG JUVO_NAMES_FIRST = "pam.password.empty.mesg";
const std::string PAM_CHG_POLICY_VIOLATION_MSG JUVO_NAMES_FIRST = "pam.policy.violation.mesg";
const std::string PAM_SKEL_DIR JUVO_NAMES_FIRST = "pam.homeskel.dir";
const std::string PAM_TREECOPY_RETRY_DELAY JUVO_NAMES_FIRST = "pam.treecopy.retry.delay";
const std::string PAM_HOMEDIR_PERMS JUVO_NAMES_FIRST = "pam.homedir.perms";
const std::string PAM_HOMEDIR_PERMS_RECURSIVE JUVO_NAMES_FIRST = "pam.homedir.perms.recursive";
// This text is also the beginning of three longer keys, with the endings .mesg, .hook and
// .follow.symlink. A search by leading text for this setting would pick those up as well.
const std::string PAM_HOMEDIR_CREATE JUVO_NAMES_FIRST = "pam.homedir.create";
const std::string PAM_CREATING_HOMEDIR_MSG JUVO_NAMES_FIRST = "pam.homedir.create.mesg";
const std::string PAM_HOMEDIR_CREATE_HOOK JUVO_NAMES_FIRST = "pam.homedir.create.hook";
const std::string PAM_HOMEDIR_CREATE_FOLLOW_SYMLINK JUVO_NAMES_FIRST =
    "pam.homedir.create.follow.symlink";
const std::string PAM_IGNORE_USERS JUVO_NAMES_FIRST = "pam.ignore.users";
// The allow and deny lists for users and groups are four independent keys. This table sets no
// precedence between them; what happens to a user who is on an allow list and a deny list is
// decided where the values are read.
const std::string PAM_ALLOW_USERS JUVO_NAMES_FIRST = "pam.allow.users";
const std::string PAM_ALLOW_GROUPS JUVO_NAMES_FIRST = "pam.allow.groups";
const std::string PAM_DENY_USERS JUVO_NAMES_FIRST = "pam.deny.users";
const std::string PAM_DENY_GROUPS JUVO_NAMES_FIRST = "pam.deny.groups";
// The key text is "pam.deny.change.shell", which shares no word with the constant's name. Look for
// this setting in a configuration by its text. It also begins with "pam.deny." like the two lists
// above, so code that walks that group of keys meets it too.
const std::string PAM_MUNGE_DISALLOWED_USERS JUVO_NAMES_FIRST = "pam.deny.change.shell";
// The message key for the setting named on the next line; the two texts differ only in the ending
// ".mesg". Swapping the constants would read a message where a warning period is wanted, and the
// compiler could not notice, since both are plain strings.
const std::string PAM_PW_WILL_EXP_MSG JUVO_NAMES_FIRST = "pam.password.expiry.warn.mesg";
const std::string PAM_PWD_EXP_WARN JUVO_NAMES_FIRST = "pam.password.expiry.warn";
const std::string PAM_UID_CONFLICT JUVO_NAMES_FIRST = "pam.uid.conflict";
// Three texts cover the ways in which a directory account can collide with a local one: by name,
// by uid, or by both at once. A collision of both has its own key, so it need not be put together
// from the other two messages.
const std::string PAM_LOCAL_ACCT_CONFLICT_NAME JUVO_NAMES_FIRST = "pam.account.conflict.name.mesg";
const std::string PAM_LOCAL_ACCT_CONFLICT_UID JUVO_NAMES_FIRST = "pam.account.conflict.uid.mesg";
const std::string PAM_LOCAL_ACCT_CONFLICT_BOTH JUVO_NAMES_FIRST = "pam.account.conflict.both.mesg";
// Filed by its text under "pam.kelvard.down", so the condition named in the configuration is the
// agent being down, although the constant's name speaks of the directory.
const std::string PAM_NO_AD_USING_LOCAL JUVO_NAMES_FIRST = "pam.kelvard.down.mesg";
const std::string PAM_CREATE_K5LOGIN JUVO_NAMES_FIRST = "pam.create.k5login";
// Ends in a dot because it is only the first part of a key; the rest is appended. With the name
// root it gives "pam.mapuser.root". Dropping the dot would give "pam.mapuserroot" and existing
// settings would no longer be found.
const std::string PAM_MAPUSER JUVO_NAMES_FIRST = "pam.mapuser.";
const std::string PAM_ALLOW_OVERRIDE JUVO_NAMES_FIRST = "pam.allow.override";
// The switch and its message on the following definition share the same leading text. Their sense
// is to allow access with an expired password, so they are separate from
// "pam.password.expiry.warn", which concerns the time before the password runs out.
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
// The word sufficient is a control flag of the PAM stack: a module so marked can end the stack
// early with success. The keys after it refer to the reinitialize and refresh requests, which PAM
// passes to pam_setcred as flags.
const std::string PAM_SETCRED_RESPECT_SUFFICIENT JUVO_NAMES_FIRST =
    "pam.setcred.respect.sufficient";
const std::string PAM_SETCRED_SUPPORT_REINITIALIZE JUVO_NAMES_FIRST =
    "pam.setcred.support.reinitialize";
const std::string PAM_SETCRED_SUPPORT_REFRESH JUVO_NAMES_FIRST = "pam.setcred.support.refresh";
// Starts with "kelvard.", unlike the rest of this group, whose keys start with "pam.". Code or
// tools that select the group by the leading text "pam." pass over this one.
const std::string PAM_NONROOT_SETCRED_ALLOW JUVO_NAMES_FIRST = "kelvard.pam.nonroot.setcred.allow";
}  // namespace PN
}  // namespace vorn

// ---- NTLM
namespace vorn {
namespace PN {
const std::string NTLM_SEPARATORS JUVO_NAMES_FIRST = "kelvard.ntlm.separators";
// The VORN_ part of this and a later name is not in the text, which reads "kelvard.ntlm.domains".
// Two keys further down in the table, for excluded and included NTLM domains, have different texts
// and are not variants of this one.
const std::string VORN_NTLM_DOMAINS JUVO_NAMES_FIRST = "kelvard.ntlm.domains";
const std::string NTLM_VERSION JUVO_NAMES_FIRST = "kelvard.ntlm.version";
const std::string VORN_NTLM_USE_NETLOGON JUVO_NAMES_FIRST = "kelvard.ntlm.use.netlogon";
const std::string NTLM_SEND_LM_RESPONSE JUVO_NAMES_FIRST = "kelvard.ntlm.send.lm.response";
const std::string NTLM_SMB_CONN_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ntlm.smb.conn.timeout";
// An interval whose text names no unit. It belongs to the list of domains reached through NTLM by
// its key text, and stands apart from the SMB connection time-out above, so that changing how
// often the list is refreshed does not alter how long a connection may take.
const std::string NTLM_ADNTLM_LIST_REFRESH_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.ntlm.adntlm.list.refresh.interval";
}  // namespace PN
}  // namespace vorn

// ---- Password-change tool messages
namespace vorn {
namespace PN {
const std::string PENNIK_CHANGE_DISABLED_MSG JUVO_NAMES_FIRST =
    "pennik.password.change.disabled.mesg";
// These keys begin with "pennik." and not "pam.", although several say much the same as PAM
// messages above, for instance for a disabled account. A wording changed under one of them leaves
// the other as it was.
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
// The text is "kelvard.ldap.timeout" and does not mention bind. The limits for connecting the
// socket, sending and receiving are three further keys, two of which lack the "kelvard." part, so
// an LDAP operation's total waiting time is not governed by any one of them.
const std::string LDAP_BIND_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ldap.timeout";
const std::string LDAP_SEND_TIMEOUT JUVO_NAMES_FIRST = "ldap.send.timeout";
const std::string LDAP_RECV_TIMEOUT JUVO_NAMES_FIRST = "ldap.recv.timeout";
// When two domain controllers create objects of the same name, Active Directory keeps both and
// renames one, putting CNF: and its GUID into the name. The conflict in this key's text refers to
// such objects, which a plain search returns beside the one that kept its name.
const std::string LDAP_USE_CNF_FILTER JUVO_NAMES_FIRST = "ldap.use.conflict.filter";
const std::string TRUST_SEARCH_ENABLED JUVO_NAMES_FIRST = "kelvard.ldap.trust.enabled";
const std::string TRUST_SEARCH_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ldap.trust.timeout";
const std::string TRUST_SEARCH_LOCAL JUVO_NAMES_FIRST = "kelvard.ldap.trust.local.domain.only";
// A trust has a direction. Over an outbound trust the local domain accepts users of the other
// domain, so leaving one out can remove people who are able to log on here; an inbound trust works
// the other way round. That is why the two directions have separate switches.
const std::string SKIP_UNUSED_OUTBOUND_TRUSTS JUVO_NAMES_FIRST =
    "kelvard.skip.unused.outbound.trusts";
const std::string SKIP_INBOUND_TRUSTS JUVO_NAMES_FIRST = "kelvard.skip.inbound.trusts";
const std::string TRUST_EXCLUDED_DOMAINS JUVO_NAMES_FIRST = "kelvard.ldap.trust.excluded.domains";
// In this group BLOCK in a constant's name corresponds to excluded in its text and ALLOW to
// included. The pairs exist for domains, NTLM domains and UPN suffixes, and the text is what an
// administrator writes.
const std::string DOMAIN_BLOCK JUVO_NAMES_FIRST = "kelvard.excluded.domains";
const std::string DOMAIN_ALLOW JUVO_NAMES_FIRST = "kelvard.included.domains";
const std::string NTLM_BLOCK JUVO_NAMES_FIRST = "kelvard.excluded.ntlm.domains";
const std::string NTLM_ALLOW JUVO_NAMES_FIRST = "kelvard.included.ntlm.domains";
const std::string UPN_BLOCK JUVO_NAMES_FIRST = "kelvard.excluded.upn.suffixes";
const std::string UPN_ALLOW JUVO_NAMES_FIRST = "kelvard.included.upn.suffixes";
const std::string VORND_EXIT_ON_INCOMPLETE_ZH JUVO_NAMES_FIRST =
    "kelvard.exit.on.incomplete.zone.hierarchy";
// Covers by its text the LDAP socket, in contrast to "kelvard.ldap.timeout" above. A TCP
// connection to a host that drops packets gives no error for a long time, so connecting needs a
// limit of its own apart from the one for an answer.
const std::string LDAP_SOCKET_CONNECT_TIMEOUT JUVO_NAMES_FIRST = "kelvard.ldap.socket.timeout";
const std::string LDAP_SASL_MAXBUFSIZE JUVO_NAMES_FIRST = "kelvard.ldap.sasl.maxbufsize";
// This key spells out receive, where the LDAP key above is "ldap.recv.timeout". Key texts cannot
// be worked out from a pattern, so use the constant and do not build the text from parts.
const std::string VORND_LUMO2_RECV_TIMEOUT JUVO_NAMES_FIRST = "kelvard.lumo2.receive.timeout";
const std::string VORND_LUMO2_SEND_TIMEOUT JUVO_NAMES_FIRST = "kelvard.lumo2.send.timeout";
const std::string LDAP_PACKET_ENCRYPT JUVO_NAMES_FIRST = "kelvard.ldap.packet.encrypt";
const std::string VORND_PAGED_SEARCH_MAX JUVO_NAMES_FIRST = "kelvard.paged.search.max";
// A paged LDAP search continues with a cookie that the server ties to the connection it began on.
// An unfinished search therefore occupies its connection between pages, which is why a limit on
// connections stands beside the limit on searches. The text has an underscore, "max_conn", where
// neighbouring keys use dots.
const std::string VORND_PAGED_SEARCH_MAX_CONN JUVO_NAMES_FIRST = "kelvard.paged.search.max_conn";
// The unit is in the text here: milliseconds. A wait of two seconds is written 2000, whereas most
// of the neighbouring time-outs name no unit at all.
const std::string VORND_PAGED_SEARCH_WAIT_MS JUVO_NAMES_FIRST = "kelvard.paged.search.wait.ms";
}  // namespace PN
}  // namespace vorn

// ---- Agent service: configuration editing, client sockets and threads, resources
namespace vorn {
namespace PN {
const std::string VORND_AUTOEDIT JUVO_NAMES_FIRST = "kelvard.autoedit";
// This text is the beginning of the next one, "kelvard.clients.socket2", so a match on leading
// text cannot tell the two sockets apart. Compare the whole key.
const std::string VORND_SOCKET JUVO_NAMES_FIRST = "kelvard.clients.socket";
const std::string VORND_SOCKET2 JUVO_NAMES_FIRST = "kelvard.clients.socket2";
// Uses the singular "kelvard.client.", while the socket, backlog and thread keys around it use
// "kelvard.clients.". A search for the plural form misses the idle time-out.
const std::string VORND_CLIENT_IDLE_TIMEOUT JUVO_NAMES_FIRST = "kelvard.client.idle.timeout";
// The backlog given to listen is a request and not a guarantee: the kernel cuts it down to its own
// maximum without an error. On Linux that limit is net.core.somaxconn, so raising this setting
// alone may change nothing.
const std::string VORND_LISTEN_BACKLOG JUVO_NAMES_FIRST = "kelvard.clients.listen.backlog";
// Also the beginning of the keys for the maximum, stack size, priority and polling of the client
// threads. The number of threads and their maximum are separate settings, and nothing in this
// table keeps the first from exceeding the second.
const std::string VORND_NUM_CLIENT_THREADS JUVO_NAMES_FIRST = "kelvard.clients.threads";
const std::string VORND_MAX_CLIENT_THREADS JUVO_NAMES_FIRST = "kelvard.clients.threads.max";
// Each thread reserves its own stack, so this value is multiplied by the number of threads: 200
// threads with 1 MB each reserve 200 MB of address space. POSIX refuses a stack size below
// PTHREAD_STACK_MIN, so a very small value makes setting the thread attribute fail.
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
// Active Directory raises an object's uSNChanged when the object changes. The number is counted by
// each domain controller for itself, so a cached USN can be compared only with one from the same
// controller; after a switch to another, a higher or lower number says nothing.
const std::string VORND_CHECK_USN JUVO_NAMES_FIRST = "kelvard.cache.checkusn";
const std::string VORND_CACHE_EXPIRES JUVO_NAMES_FIRST = "kelvard.cache.expires";
const std::string VORND_CACHE_REFRESH JUVO_NAMES_FIRST = "kelvard.cache.refresh";
const std::string VORND_CACHE_BUFFER_MAX JUVO_NAMES_FIRST = "kelvard.cache.buffer.size";
// A negative entry records that a lookup found nothing. The life of such entries has its own key
// because a long one hides an account that has been created in the meantime, while a short one
// sends repeated lookups of unknown names to the directory.
const std::string VORND_NEGATIVE_CACHE_LIFE JUVO_NAMES_FIRST = "kelvard.cache.negative.lifetime";
const std::string VORND_OBJECT_CACHE_LIFE JUVO_NAMES_FIRST = "kelvard.cache.object.lifetime";
const std::string VORND_CACHE_FLUSH_INTERVAL JUVO_NAMES_FIRST = "kelvard.cache.flush.interval";
// The text is that of the general flush interval with ".qz" added. Both constants can thus be
// confused in a listing sorted by key, and a match on leading text treats them as one setting.
const std::string VORND_CACHE_FLUSH_INTERVAL_QZ JUVO_NAMES_FIRST =
    "kelvard.cache.flush.interval.qz";
const std::string VORND_CACHE_CLEANUP_INTERVAL JUVO_NAMES_FIRST = "kelvard.cache.cleanup.interval";
// Whether the cache is encrypted and with which type are two keys, "encrypt" and
// "encryption.type". The first is not the beginning of the second, which has "ion" where a dot
// would have to stand, so a scan for "kelvard.cache.encrypt." finds neither.
const std::string VORND_CACHE_ENCRYPT JUVO_NAMES_FIRST = "kelvard.cache.encrypt";
const std::string VORND_CACHE_ENCTYPE JUVO_NAMES_FIRST = "kelvard.cache.encryption.type";
const std::string VORND_CACHE_DISABLE JUVO_NAMES_FIRST = "kelvard.cache.disable";
const std::string VORND_CACHE_UPN_INDEX JUVO_NAMES_FIRST = "kelvard.cache.upn.index";
const std::string VORND_CACHE_USE_PREFERRED_LOGIN_DOMAINS JUVO_NAMES_FIRST =
    "kelvard.cache.use.preferred.login.domains";
// The list itself. The key before it concerns the use of the list by the cache and the key after
// it limits lookups to the list, so the three work on one set of domains, and emptying this one
// affects what the other two can mean.
const std::string VORND_PREFERRED_LOGIN_DOMAINS JUVO_NAMES_FIRST =
    "kelvard.preferred.login.domains";
const std::string VORND_LOOKUP_PREFERRED_LOGIN_DOMAINS_ONLY JUVO_NAMES_FIRST =
    "kelvard.lookup.preferred.login.domains.only";
const std::string VORND_CACHE_FORCE_UPDATE_INDEX JUVO_NAMES_FIRST =
    "kelvard.cache.index.update.force";
const std::string VORND_20_COMPAT JUVO_NAMES_FIRST = "kelvard.version2.compatible";
// tokenGroups is computed by the directory and already includes nested groups, which spares
// walking the groups one by one. It is returned only for a search whose base is the object itself,
// so it cannot be fetched for many users in one search.
const std::string USE_TOKEN_GROUPS JUVO_NAMES_FIRST = "kelvard.use.tokengroups";
// The PAC is the authorization data that a domain controller places in a Kerberos ticket,
// including the SIDs of the user's groups. It shows membership at the time the ticket was issued,
// so a later change of group appears only with a new ticket.
const std::string USE_KERBEROS_PAC JUVO_NAMES_FIRST = "kelvard.use.pac";
// With S4U a service obtains a ticket to itself in the name of a user without having the user's
// password. That gives access to the user's PAC before the user has logged on with a password.
const std::string USE_KERBEROS_S4U JUVO_NAMES_FIRST = "kelvard.use.s4u";
// A user's primary group is held in primaryGroupID and appears neither in the user's memberOf nor
// in the group's member. Code that reads only the member lists misses it, which is why
// primary-group membership has a switch of its own.
const std::string VORND_GET_PRIMARY_GROUP JUVO_NAMES_FIRST = "kelvard.get.primarygroup.membership";
const std::string VORND_GET_GROUP_MEMBERSHIP JUVO_NAMES_FIRST = "kelvard.get.group.membership";
const std::string VORDN_GET_BUILTIN_GROUPS JUVO_NAMES_FIRST = "kelvard.get.builtin.membership";
// Allow, deny and expiry for stored password hashes are separate keys. The first two are lists or
// switches whose precedence is not fixed here, and the third bears on hashes already stored, so
// denying new ones and ageing old ones are different steps.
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
// The keytab key of the agent's own section. A near twin, "krb5.keytab", appears further down as
// ACCOUNT_KEYTAB without the leading "kelvard."; the service principals, ticket encryption types
// and keytab entries have the same kind of twin. Picking the wrong constant compiles and simply
// reads another setting.
const std::string KRB5_KEYTAB_NAME JUVO_NAMES_FIRST = "kelvard.krb5.keytab";
const std::string KRB5_SPNS JUVO_NAMES_FIRST = "kelvard.krb5.service.principals";
// Two lists are kept: types asked for in tickets and types permitted at all. A type that is only
// in the first list would be requested and then refused, so a change to one usually has to be made
// in the other as well. Each list also has a key with the ending ".strict".
const std::string KRB5_TKT_ENCLIST JUVO_NAMES_FIRST = "kelvard.krb5.tkt.encryption.types";
const std::string KRB5_PERMITTED_ENCLIST JUVO_NAMES_FIRST =
    "kelvard.krb5.permitted.encryption.types";
const std::string KRB5_TKT_ENCLIST_STRICT JUVO_NAMES_FIRST =
    "kelvard.krb5.tkt.encryption.types.strict";
const std::string KRB5_PERMITTED_ENCLIST_STRICT JUVO_NAMES_FIRST =
    "kelvard.krb5.permitted.encryption.types.strict";
// Written with underscores like the krb5.conf option allow_weak_crypto. A different key further
// down, "krb5.allow.weak.keys", is close in wording but independent, so setting one leaves the
// other unchanged.
const std::string KRB5_ALLOW_WEAK_CRYPTO JUVO_NAMES_FIRST = "kelvard.krb5.allow_weak_crypto";
const std::string KRB5_KEYTAB_ENTRIES JUVO_NAMES_FIRST = "kelvard.krb5.keytab.entries";
const std::string KRB5_SUPPORT_ALT_IDENTITIES JUVO_NAMES_FIRST = "krb5.support.alt.identities";
const std::string KRB5_KEYTAB_CLEAN_NON_FIPS_ENCTYPES JUVO_NAMES_FIRST =
    "kelvard.krb5.keytab.clean.nonfips.enctypes";
// By their texts this key and those after it down to "kelvard.user.flush.changed.parent.groups"
// are not Kerberos settings, although they stand in this block. They concern automatic editing,
// schema searches and group refresh; the Kerberos keys resume with the account keys below.
const std::string AUTOEDIT_VIA_BINARY JUVO_NAMES_FIRST = "autoedit.via.binary";
const std::string VORND_SUB_GROUP_USN_CHECK JUVO_NAMES_FIRST =
    "kelvard.group.membership.subgroup.usncheck";
const std::string VORND_SFU_SCHEMA_FORCE_MSSFU30 JUVO_NAMES_FIRST =
    "kelvard.sfu.schema.force.mssfu30";
const std::string VORND_SCHEMA_EXTENSIONS_SEARCH_ADD_PAGED_CONTROL JUVO_NAMES_FIRST =
    "kelvard.schema.extensions.search.add.paged.control";
const std::string VORND_SCHEMA_EXTENSIONS_SEARCH_SKIP_DISPLAYNAME_FILTER JUVO_NAMES_FIRST =
    "kelvard.schema.extensions.search.skip.displayname.filter";
// Begins with "microsoft.pam." and so is not one of the login module's "pam." settings. The text
// equals the feature name at the end of the configuration keys plus the ending ".enabled"; the two
// literals are separate, and a rename has to be made in both.
const std::string MICROSOFT_PAM_PRIV_ESCALATION_ENABLED JUVO_NAMES_FIRST =
    "microsoft.pam.privilege.escalation.enabled";
const std::string VORND_GROUP_IGNORE_BLOCKED_DOMAIN_MEMBERS JUVO_NAMES_FIRST =
    "kelvard.group.ignore.blocked.domain.members";
// The two keys that follow extend this text with ".force.expire" and ".only.zone.groups". They are
// refinements of the same trigger by their wording, and a search by leading text returns all
// three.
const std::string VORND_USER_TRIGGER_GROUP_REFRESH JUVO_NAMES_FIRST =
    "kelvard.user.trigger.group.refresh";
const std::string VORND_USER_TRIGGER_GROUP_REFRESH_FORCE_EXPIRE JUVO_NAMES_FIRST =
    "kelvard.user.trigger.group.refresh.force.expire";
const std::string VORND_USER_TRIGGER_GROUP_REFRESH_ONLY_ZONE_GROUPS JUVO_NAMES_FIRST =
    "kelvard.user.trigger.group.refresh.only.zone.groups";
const std::string VORND_USER_FLUSH_CHANGED_PARENT_GROUPS JUVO_NAMES_FIRST =
    "kelvard.user.flush.changed.parent.groups";
// The keys from here to the keytab entries lack "kelvard." and have twins above that carry it:
// "krb5.keytab" against "kelvard.krb5.keytab". The constants tell them apart by ACCOUNT_ and
// KRB5_, so check that word when copying a line.
const std::string ACCOUNT_KEYTAB JUVO_NAMES_FIRST = "krb5.keytab";
const std::string ACCOUNT_SPNS JUVO_NAMES_FIRST = "krb5.service.principals";
const std::string ACCOUNT_TKT_ENCTYPES JUVO_NAMES_FIRST = "krb5.tkt.encryption.types";
const std::string ACCOUNT_KEYTAB_ENTRIES JUVO_NAMES_FIRST = "krb5.keytab.entries";
const std::string KRB5_PRINCIPAL JUVO_NAMES_FIRST = "kelvard.krb5.principal";
// A key of its own and not a lower-cased copy of the value above. Kerberos principals are case
// sensitive in the protocol while Active Directory matches account names without regard to case,
// so the spelling of a principal can decide whether a key or ticket is found.
const std::string KRB5_PRINCIPAL_LOWER JUVO_NAMES_FIRST = "kelvard.krb5.principal.lower";
// The unit, days, is in the constant's name only; the key text says just "interval". Read together
// with the key whose text ends in "secs_per_day": at 86400 seconds a day, an interval of 28 days
// is 2,419,200 seconds.
const std::string KRB5_PASSWORD_CHANGE_DAYS JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.interval";
const std::string KRB5_PASSWORD_CHANGE_OFFSET_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.random_offset.interval";
const std::string KRB5_PASSWORD_CHANGE_FACTOR JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.secs_per_day";
// The number of retries and the pause between them are two keys, so the longest wait is about
// their product. With 5 retries and a pause of 60 seconds, a failed check would take about five
// minutes to be final.
const std::string KRB5_PASSWORD_CHANGE_VERIFY_RETRIES JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.verify.retries";
const std::string KRB5_PASSWORD_CHANGE_VERIFY_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.krb5.password.change.verify.interval";
const std::string KRB5_PASSWORD_CHANGE_HOOK JUVO_NAMES_FIRST = "kelvard.krb5.password.change.hook";
const std::string KRB5_MACHINE_PASSWORD_RESET_DEFAULT JUVO_NAMES_FIRST =
    "kelvard.krb5.machine.password.reset.default";
// The path key is also the beginning of the key with ".custom" added. A third key for a Kerberos
// configuration file, "nestrel.krb5.conf.file", belongs to the join tool, so changing the agent's
// path does not move the one used while joining.
const std::string KRB5_CONFFILE_NAME JUVO_NAMES_FIRST = "kelvard.krb5.conf.file";
const std::string KRB5_CONFFILE_NAME_CUSTOM JUVO_NAMES_FIRST = "kelvard.krb5.conf.file.custom";
const std::string KRB5_VORND_AUTOEDIT JUVO_NAMES_FIRST = "kelvard.krb5.autoedit";
// domain_realm is the section of krb5.conf that maps host and domain names to realms. The keys
// with .strict and .anysite continue this text, so the four parts of the name up to domain_realm
// are shared by three settings.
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
// Continues the text of the socket path key with ".secure.usable.check". The credential-cache
// directory further down has a check key with the same ending, so the two checks can be switched
// independently of each other.
const std::string KRB5_CONF_KCM_SOCKET_PATH_SECURE_USABLE_CHECK JUVO_NAMES_FIRST =
    "krb5.conf.kcm.socket.path.secure.usable.check";
const std::string RANDOM_PASSWORD_GENERATE_TRY JUVO_NAMES_FIRST =
    "kelvard.random.password.generate.try";
const std::string RANDOM_PASSWORD_COMPLEXITY_PATTERN JUVO_NAMES_FIRST =
    "kelvard.random.password.complexity.pattern";
// The minimum and maximum are read from two settings, and nothing here keeps the minimum at or
// below the maximum. The complexity pattern above adds a third condition, which is harder to meet
// at short lengths, and the try count bounds the number of attempts.
const std::string RANDOM_PASSWORD_LENGTH_MIN JUVO_NAMES_FIRST =
    "kelvard.random.password.length.min";
const std::string RANDOM_PASSWORD_LENGTH_MAX JUVO_NAMES_FIRST =
    "kelvard.random.password.length.max";
const std::string KRB5_JOIN_CONFFILE_NAME JUVO_NAMES_FIRST = "nestrel.krb5.conf.file";
const std::string KRB5_CONF_UPDATE_INTERVAL JUVO_NAMES_FIRST = "krb5.config.update";
// The interval after a failed update is kept apart from the regular one in "krb5.config.update",
// so that a failure can be followed by a quicker attempt without making the normal updates more
// frequent. Its key is the regular key plus ".fail".
const std::string KRB5_CONF_UPDATE_FAIL_INTERVAL JUVO_NAMES_FIRST = "krb5.config.update.fail";
const std::string VORND_DC_SWITCH_UPDATE_KRB5_CONF JUVO_NAMES_FIRST =
    "kelvard.dc.switch.update.krb5.conf";
const std::string KRB5_FORWARDABLE_USER_TGTS JUVO_NAMES_FIRST = "krb5.forwardable.user.tickets";
const std::string KRB5_CCACHE_FILE_NAME JUVO_NAMES_FIRST = "kelvard.krb5.ccache.file";
const std::string KRB5_PERMIT_DNS_SPN_LOOKUPS JUVO_NAMES_FIRST = "krb5.permit.dns.spn.lookups";
// Close to "krb5.cache.type", which appears later with the clean-up keys as KRB5CC_TYPE. The texts
// differ in ccache against cache and in the underscore, so they are two settings.
const std::string KRB5_CCACHE_TYPE JUVO_NAMES_FIRST = "krb5.ccache_type";
// A keytab entry carries a key version number, and a service looks for the entry whose number
// matches the one in the ticket. If generated numbers do not agree with those of the domain
// controller, a correct key can stay unused.
const std::string KRB5_FAKE_W2K_KVNO JUVO_NAMES_FIRST = "krb5.generate.kvno";
const std::string KRB5_FORCE_TCP JUVO_NAMES_FIRST = "krb5.forcetcp";
// The Kerberos library tries UDP first for messages up to this size in bytes and TCP first for
// larger ones, so a limit of 1 in effect prefers TCP. It overlaps with the force-TCP key above,
// which has to be considered when either is changed.
const std::string KRB5_UDP_PREF_LIMIT JUVO_NAMES_FIRST = "krb5.udp.preference.limit";
// Finding a realm's KDCs through DNS and finding the realm of a host through DNS are two options
// in krb5.conf as well, dns_lookup_kdc and dns_lookup_realm. They need different DNS records, so
// one can be useful without the other.
const std::string KRB5_DNSLOOKUPKDC JUVO_NAMES_FIRST = "krb5.use.dns.lookup.kdc";
const std::string KRB5_DNSLOOKUPREALM JUVO_NAMES_FIRST = "krb5.use.dns.lookup.realm";
// Kerberos rejects messages whose time is too far off, commonly by more than five minutes. Time
// synchronisation with the KDC lets the client library correct for the difference without setting
// the system clock, so other programs still see the local time.
const std::string KRB5_KDCTIMESYNC JUVO_NAMES_FIRST = "krb5.use.kdc.timesync";
// This text begins two further keys near the end of the settings, ending in ".batch.users" and
// ".batch.groups". Reading settings by leading text would mix the general switch with those two
// lists.
const std::string KRB5_INFINITE_RENEWAL JUVO_NAMES_FIRST = "krb5.cache.infinite.renewal";
// A ticket obtained with a password shows that some KDC answered, not which one. Checking it
// against a key in the local keytab adds that proof, and so it needs a keytab that is present and
// current.
const std::string KRB5_VERIFY_CREDENTIALS JUVO_NAMES_FIRST = "krb5.verify.credentials";
const std::string KRB5_PAC_VALIDATION JUVO_NAMES_FIRST = "krb5.pac.validation";
const std::string KRB5_ALLOW_WEAK_KEYS JUVO_NAMES_FIRST = "krb5.allow.weak.keys";
// Unique names let several logins of one user have separate caches, so that the end of one session
// does not remove the tickets of another. The name format is a separate key on the next line.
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
// The member list is usually the largest part of a group entry and must fit into the buffer that
// the caller of the name service supplies; if it does not, the call reports ERANGE. Leaving
// members out keeps the entry small but also hides them from callers.
const std::string NSS_NO_GROUP_MEMBERS JUVO_NAMES_FIRST = "nss.group.skip.members";
const std::string NSS_USER_IGNORE_ALL JUVO_NAMES_FIRST = "nss.user.ignore.all";
// The same text is defined again further down as IGNORE_USERS from a separate literal, so both
// constants reach one setting. It also begins "nss.user.ignore.all" on the line above, which is
// another key.
const std::string NSS_USER_IGNORE JUVO_NAMES_FIRST = "nss.user.ignore";
const std::string NSS_GROUP_IGNORE JUVO_NAMES_FIRST = "nss.group.ignore";
const std::string NSS_UID_IGNORE JUVO_NAMES_FIRST = "nss.uid.ignore";
const std::string NSS_GID_IGNORE JUVO_NAMES_FIRST = "nss.gid.ignore";
const std::string NSS_PROGRAM_IGNORE JUVO_NAMES_FIRST = "nss.program.ignore";
// The three lam.attributes keys concern AIX loadable authentication modules, which is why they do
// not start with "nss." in the midst of this group. They name attributes to be ignored, while the
// keys around them name users, groups and ids.
const std::string LAM_ATTRIBUTES_USER_IGNORE JUVO_NAMES_FIRST = "lam.attributes.user.ignore";
const std::string LAM_ATTRIBUTES_GROUP_IGNORE JUVO_NAMES_FIRST = "lam.attributes.group.ignore";
const std::string LAM_ATTRIBUTES_SYSTEM_IGNORE JUVO_NAMES_FIRST = "lam.attributes.system.ignore";
const std::string NSS_SQUASH_ROOT JUVO_NAMES_FIRST = "nss.squash.root";
// The lowest uid and the lowest gid are separate settings, since the two number ranges are
// independent on Unix. Raising one does not hide a group whose gid lies below the same number.
const std::string NSS_MINUID JUVO_NAMES_FIRST = "nss.minuid";
const std::string NSS_MINGID JUVO_NAMES_FIRST = "nss.mingid";
// The nobody identity is given by four keys, a name and a number for the user and the same for the
// group. Nothing in the table ties a name to its number, so they have to be changed together to
// stay consistent.
const std::string NSS_NOBODY_USER JUVO_NAMES_FIRST = "nss.nobody.user";
const std::string NSS_NOBODY_GROUP JUVO_NAMES_FIRST = "nss.nobody.group";
const std::string NSS_NOBODY_UID JUVO_NAMES_FIRST = "nss.nobody.uid";
const std::string NSS_NOBODY_GID JUVO_NAMES_FIRST = "nss.nobody.gid";
// Two later keys continue this text, with ".primary_group_only" and ".gid.overridden.ignore". They
// qualify the override by their wording and have no group counterpart beside "nss.group.override".
const std::string NSS_PASSWD_OVERRIDE JUVO_NAMES_FIRST = "nss.passwd.override";
const std::string NSS_GROUP_OVERRIDE JUVO_NAMES_FIRST = "nss.group.override";
const std::string NSS_PASSWD_INFO_HIDE JUVO_NAMES_FIRST = "nss.passwd.info.hide";
const std::string NSS_PASSWD_HASH JUVO_NAMES_FIRST = "nss.passwd.hash";
const std::string NSS_GECOS_ATTR JUVO_NAMES_FIRST = "nss.gecos.attribute";
// A large group can be presented as several entries so that each stays within the buffer or line
// length that a program can handle. Programs that look only at the first entry for a gid then see
// part of the members.
const std::string NSS_SPLIT_GROUPS JUVO_NAMES_FIRST = "nss.split.group.membership";
const std::string NSS_SPECIALCASE_SMBD JUVO_NAMES_FIRST = "nss.specialcase.smbd";
const std::string NSS_PASSWD_OVERRIDE_PRIMARY_GROUP_ONLY JUVO_NAMES_FIRST =
    "nss.passwd.override.primary_group_only";
const std::string NSS_PASSWD_OVERRIDE_GID_OVRD_IGNORE JUVO_NAMES_FIRST =
    "nss.passwd.override.gid.overridden.ignore";
const std::string NSS_ALIAS_SOURCE JUVO_NAMES_FIRST = "nss.alias.source";
const std::string SMARTCARD_NAME_MAPPING JUVO_NAMES_FIRST = "smartcard.name.mapping";
// This key alone among the smart-card keys here starts with "rhel.", so selecting by the leading
// text "smartcard." leaves it out.
const std::string SMARTCARD_PKCS11_MODULE JUVO_NAMES_FIRST = "rhel.smartcard.pkcs11.module";
const std::string SMARTCARD_PIN_CACHING_DISABLE JUVO_NAMES_FIRST = "smartcard.pin.caching.disable";
const std::string SMARTCARD_LOGIN_SVC_ACCOUNTS JUVO_NAMES_FIRST =
    "smartcard.login.service.accounts";
// The first part of a key; the trailing dot belongs to it and a variable's name is appended. For a
// variable named X the key is "nss.runtime.var.X", and the default for the same variable is looked
// up under the next constant, "nss.runtime.defaultvalue.var.X". Neither text begins the other, so
// scans for the two do not overlap.
const std::string NSS_RUNTIME_VAR JUVO_NAMES_FIRST = "nss.runtime.var.";
const std::string NSS_RUNTIME_DEFAULTVALUE_VAR JUVO_NAMES_FIRST = "nss.runtime.defaultvalue.var.";
const std::string LAM_MAX_USER_COUNT JUVO_NAMES_FIRST = "lam.max.user.count";
const std::string LAM_MAX_GROUP_COUNT JUVO_NAMES_FIRST = "lam.max.group.count";
const std::string LAM_PROGRAM_NOTCOMPLIANT JUVO_NAMES_FIRST = "lam.program.notcompliant";
// The text begins with "lam." although the constant's name does not say LAM, so it is found in a
// configuration together with the other loadable-authentication settings.
const std::string AM_METHOD_VERSION JUVO_NAMES_FIRST = "lam.method.version";
const std::string LAM_ATTR_LOGIN_OVERRIDE JUVO_NAMES_FIRST = "lam.attribute.login.override";
const std::string LAM_ATTR_SYSTEM_OVERRIDE JUVO_NAMES_FIRST = "lam.attribute.system.override";
}  // namespace PN
}  // namespace vorn

// ---- Credential-cache renewal
namespace vorn {
namespace PN {
// A ticket can be renewed only while it is still valid and within its renewable life. The interval
// must therefore be shorter than the ticket's life: for ten-hour tickets, renewing every eight
// hours works, while every twelve hours finds them already expired.
const std::string KRB5_CACHE_RENEW_INTERVAL JUVO_NAMES_FIRST = "krb5.cache.renew.interval";
const std::string KRB5_CACHE_POSTRENEWAL JUVO_NAMES_FIRST = "krb5.cache.postrenewal";
// Distinct from "krb5.cache.clean.exclusion" further down. A cache left out of renewal is still
// open to clean-up, and one left out of clean-up is still renewed, unless it is listed under both
// keys.
const std::string KRB5_CACHE_RENEW_EXCLUSION JUVO_NAMES_FIRST = "krb5.cache.renew.exclusion";
}  // namespace PN
}  // namespace vorn

// ---- Sites, bindings, refresh intervals, zone, watchdog, local RPC
namespace vorn {
namespace PN {
const std::string PREFERRED_SITE JUVO_NAMES_FIRST = "kelvard.preferred.site";
const std::string LOOKUP_SITES JUVO_NAMES_FIRST = "kelvard.lookup.sites";
// Which controllers are near is worked out by site, so this switch matters when the machine's own
// site offers no usable controller. It is separate from the preferred site and the site list
// above, which name sites directly.
const std::string NEXT_CLOSEST_SITE_LOOKUP_ENABLED JUVO_NAMES_FIRST =
    "kelvard.next.closest.site.lookup.enabled";
const std::string BINDING_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.binding.refresh.interval";
const std::string BINDING_REFRESH_FORCE JUVO_NAMES_FIRST = "kelvard.binding.refresh.force";
const std::string BINDING_AGING_INTERVAL JUVO_NAMES_FIRST = "kelvard.binding.aging.interval";
const std::string BINDING_DC_FAILOVER_DELAY JUVO_NAMES_FIRST = "kelvard.binding.dc.failover.delay";
// The text says idle time, not age. A binding in steady use and one left unused are treated alike
// by an age limit but not by an idle limit, so go by the text and not by the constant's name. The
// aging interval two lines up is a different key.
const std::string MAX_BINDING_AGE JUVO_NAMES_FIRST = "kelvard.binding.idle.time";
const std::string UPDATEOS_INTERVAL JUVO_NAMES_FIRST = "kelvard.update.os.interval";
const std::string PREVALIDATE_INTERVAL JUVO_NAMES_FIRST = "kelvard.prevalidate.interval";
// The prevalidation keys repeat the allow and deny, users and groups arrangement of the PAM keys
// under "kelvard.prevalidate.". They are separate lists: a user admitted to log in is not
// prevalidated merely by being on the PAM list.
const std::string PREVALIDATE_SERVICE JUVO_NAMES_FIRST = "kelvard.prevalidate.service";
const std::string PREVALIDATE_ALLOW_USERS JUVO_NAMES_FIRST = "kelvard.prevalidate.allow.users";
const std::string PREVALIDATE_ALLOW_GROUPS JUVO_NAMES_FIRST = "kelvard.prevalidate.allow.groups";
const std::string PREVALIDATE_DENY_USERS JUVO_NAMES_FIRST = "kelvard.prevalidate.deny.users";
const std::string PREVALIDATE_DENY_GROUPS JUVO_NAMES_FIRST = "kelvard.prevalidate.deny.groups";
const std::string AZMAN_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.azman.refresh.interval";
// Ends in ".qz" after the word interval, in the same way as the cache flush key for qz. The
// neighbouring refresh keys put their subject before the word refresh, so this one is sorted
// elsewhere in an alphabetical listing.
const std::string QZ_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.refresh.interval.qz";
const std::string DNS_REFRESH_INTERVAL JUVO_NAMES_FIRST = "kelvard.dynamic.dns.refresh.interval";
const std::string ALT_UPN_UPDATE_INTERVAL JUVO_NAMES_FIRST = "kelvard.altupn.update.interval";
const std::string ZONE_NAME JUVO_NAMES_FIRST = "zone.name";
const std::string ZAV_WATCH_ENABLED JUVO_NAMES_FIRST = "kelvard.watch.enabled";
// The watch keys separate how often a check is made, how long one check may take, how many retries
// are allowed and how long the start-up is left alone. A check time-out longer than the check
// frequency would let a new check fall due before the last has ended.
const std::string VORND_WATCH_CHECK_TIMEOUT JUVO_NAMES_FIRST = "kelvard.watch.check.timeout";
const std::string VORND_WATCH_CHECK_FREQUENCY JUVO_NAMES_FIRST = "kelvard.watch.check.frequency";
const std::string VORND_WATCH_DEATH_TIMEOUT JUVO_NAMES_FIRST = "kelvard.watch.death.timeout";
const std::string VORND_WATCH_STARTUP_DELAY JUVO_NAMES_FIRST = "kelvard.watch.startup.delay";
const std::string VORND_WATCH_MARKER_FILE_DELAY JUVO_NAMES_FIRST =
    "kelvard.watch.markerfile.check.delay";
const std::string VORND_WATCH_RETRY_MAX JUVO_NAMES_FIRST = "kelvard.watch.retry.max";
const std::string ZAV_WATCH_FLUSH JUVO_NAMES_FIRST = "kelvard.watch.force.flush";
// A time-out for the cache check alone. It shares its last words with the general
// "kelvard.watch.check.timeout" but has cache in between, so changing the general one leaves this
// untouched.
const std::string VORND_WATCH_CACHE_CHECK_TIMEOUT JUVO_NAMES_FIRST =
    "kelvard.watch.cache.check.timeout";
const std::string VORND_WATCH_CPU_USAGE_INFO_THRESHOLD JUVO_NAMES_FIRST =
    "kelvard.watch.cpu.utilization.info.threshold";
// The warning threshold stands above the information threshold in meaning, yet both are free
// settings. If the warning value were the lower one, the range meant for information alone would
// vanish.
const std::string VORND_WATCH_CPU_USAGE_WARNING_THRESHOLD JUVO_NAMES_FIRST =
    "kelvard.watch.cpu.utilization.warning.threshold";
const std::string CLASSICZONE_AUDITLEVEL JUVO_NAMES_FIRST = "kelvard.classiczone.auditlevel";
// A Kerberos AES key is derived from the password and a salt together. With a wrong salt the right
// password gives a wrong key, which looks just like a bad password, so obtaining the salt from the
// directory can decide whether a derived key works.
const std::string FORCE_GET_SALT JUVO_NAMES_FIRST = "kelvard.force.salt.lookup";
const std::string LUMO_CONNECT_TIMEOUT JUVO_NAMES_FIRST = "lumo.connect.timeout";
const std::string LUMO_TIMEOUT JUVO_NAMES_FIRST = "lumo.timeout";
const std::string LUMO_SESSION_TIMEOUT JUVO_NAMES_FIRST = "lumo.session.timeout";
// The four lumo limits begin alike but cover different things by their texts: connecting, a
// request in general, a session, and the session loop. "lumo.timeout" is not a common default as
// far as this table shows; each has its own key.
const std::string LUMO_SESSION_LOOP_TIMEOUT JUVO_NAMES_FIRST = "lumo.session.loop.timeout";
const std::string NUM_USER_OBJS JUVO_NAMES_FIRST = "kelvard.fetch.object.count";
const std::string CRED_EXPIRATION_INTERVAL JUVO_NAMES_FIRST = "kelvard.transient.cred.expiration";
// Names programs for which the creation of Kerberos credentials is held back, by the wording of
// the key. It is under "kelvard." and so is independent of the program.ignore lists of the logger,
// the name service and PAM.
const std::string CREATE_KRB5_CREDS_PROG_BLACKLIST JUVO_NAMES_FIRST =
    "kelvard.create.krb5.creds.prog.blacklist";
}  // namespace PN
}  // namespace vorn

// ---- Group policy
namespace vorn {
namespace PN {
// A umask removes permission bits and is customarily written in octal: with a mask of 022, a file
// created with mode 0666 ends up as 0644. Read as decimal, 22 would be octal 026 and clear other
// bits.
const std::string GP_MAPPERS_UMASK JUVO_NAMES_FIRST = "gp.mappers.umask";
const std::string GP_MAPPERS_RUNMAPPERS JUVO_NAMES_FIRST = "gp.mappers.runmappers";
const std::string GP_MAPPERS_TIMEOUT JUVO_NAMES_FIRST = "gp.mappers.timeout.all";
const std::string GP_MACHINE_MAPPERS JUVO_NAMES_FIRST = "gp.mappers.machine";
const std::string GP_USER_MAPPERS JUVO_NAMES_FIRST = "gp.mappers.user";
// Machine and user policy have parallel keys here for the mappers, their directories and the
// registry directories. The scope is the last word of the text, so a copied line needs that word
// changed as well as the constant's name.
const std::string GP_MACHINE_MAPPERS_DIR JUVO_NAMES_FIRST = "gp.mappers.directory.machine";
const std::string GP_USER_MAPPERS_DIR JUVO_NAMES_FIRST = "gp.mappers.directory.user";
const std::string GP_MAPPERS_ERROR_FILE JUVO_NAMES_FIRST = "gp.mappers.error_file";
const std::string GP_MAPPERS_DOMAINREALM_FILE JUVO_NAMES_FIRST = "gp.mappers.domain_realm.file";
const std::string GP_MACHINE_REGISTRY JUVO_NAMES_FIRST = "gp.reg.directory.machine";
const std::string GP_USER_REGISTRY JUVO_NAMES_FIRST = "gp.reg.directory.user";
// Concerns the refresh only, while the three keys after it disable policy for everything, for the
// machine or for users. The words are in another order too: "gp.refresh.disable" but
// "gp.disable.all".
const std::string GP_REFRESH_DISABLED JUVO_NAMES_FIRST = "gp.refresh.disable";
const std::string GP_ALL_DISABLED JUVO_NAMES_FIRST = "gp.disable.all";
const std::string GP_MACHINE_DISABLED JUVO_NAMES_FIRST = "gp.disable.machine";
const std::string GP_USER_DISABLED JUVO_NAMES_FIRST = "gp.disable.user";
const std::string GP_POLICY_MERGE JUVO_NAMES_FIRST = "gp.policies.to.merge";
const std::string GP_USER_LOGIN_RUN JUVO_NAMES_FIRST = "gp.user.login.run";
const std::string GP_USER_IGNORE_ERRORS JUVO_NAMES_FIRST = "gp.user.ignore_errors";
// Uses underscores inside its last part, as do "gp.user.ignore_errors" and
// "gp.mappers.error_file". Written with dots, the key would be a different, unknown setting, and a
// lookup would find no value.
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
// Starts with "dns." and is separate from the block lists for domains, NTLM domains and UPN
// suffixes. It stands in this group and not with the other resolver keys, which come later in the
// table.
const std::string DNS_BLOCK JUVO_NAMES_FIRST = "dns.block";
const std::string NETLOGON_PKT_SEC_TYPE JUVO_NAMES_FIRST = "kelvard.netlogon.packet.security.type";
// Has the name of the security provider as its last part, so the level set here is for schannel by
// its text. The type is chosen with the key above; a level given for a type that is not in use has
// nothing to act on.
const std::string NETLOGON_PKT_SEC_LEVEL_SCHANNEL JUVO_NAMES_FIRST =
    "kelvard.netlogon.packet.security.level.schannel";
const std::string NETLOGON_CACHE_CONNECTION JUVO_NAMES_FIRST = "kelvard.netlogon.cache.connection";
// Keeping a NETLOGON connection and how long it is kept are separate keys. A kept connection saves
// the set-up of a secure channel, but the other end may close it meanwhile, so a user of the cache
// must reckon with a connection that no longer works.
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
// The same text as NSS_USER_IGNORE, "nss.user.ignore", from a second literal. A reader of either
// constant gets the one setting, and both definitions have to change together if the key is ever
// renamed.
const std::string IGNORE_USERS JUVO_NAMES_FIRST = "nss.user.ignore";
const std::string JOIN_PRELOAD_CACHE_TIMEOUT JUVO_NAMES_FIRST = "nestrel.preload.cache.timeout";
// The polling interval is in milliseconds and the total wait below is in seconds, as their texts
// say. With a poll of 500 and a wait of 30, a correct count is 30 times 1000 divided by 500, or 60
// polls; forgetting the factor leaves none.
const std::string JOIN_KELVARD_POLL_TIME JUVO_NAMES_FIRST = "nestrel.kelvard.poll.ms";
const std::string JOIN_KELVARD_WAIT_TIME JUVO_NAMES_FIRST = "nestrel.kelvard.wait.seconds";
// A computer's sAMAccountName ends in a dollar sign, which counts towards the length. Whether a
// configured length includes that sign is decided where the value is read.
const std::string JOIN_SAMACCOUNTNAME_LENGTH JUVO_NAMES_FIRST = "nestrel.samaccountname.length";
const std::string KRB5CC_CLEAN JUVO_NAMES_FIRST = "krb5.cache.clean";
// The clean-up has one general key, "krb5.cache.clean", which is the beginning of the others in
// this group. The type key at the end starts with "krb5.cache." only and so is not found by a scan
// for the clean-up keys.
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
// Logging by the Kerberos and LDAP libraries is switched apart from the agent's own logger keys.
// Of the two, only the LDAP library has a level key beside its switch in this group.
const std::string KRB5_LOGGING_ENABLED JUVO_NAMES_FIRST = "krb5.logging.enabled";
const std::string SAMBA_SYNC JUVO_NAMES_FIRST = "kelvard.samba.sync";
const std::string SAMBA_BASE_PATH JUVO_NAMES_FIRST = "samba.base.path";
const std::string SAMBA_VERSION JUVO_NAMES_FIRST = "samba.version";
// Names the path of the tdb library, as opposed to the base path of Samba itself. tdb files are
// shared between processes through the library's locking, so the library chosen has to suit the
// files that the installed Samba uses.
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
// The autoedit keys here begin with "kelvard." while most macOS keys begin with "mac.". A list of
// macOS settings made by leading text therefore leaves out these three and the last key of the
// group.
const std::string MAC_AUTOEDIT_DSPLUGIN JUVO_NAMES_FIRST = "kelvard.autoedit.dsplugin";
const std::string MAC_AUTOEDIT_ODMODULE JUVO_NAMES_FIRST = "kelvard.autoedit.odmodule";
// The word DISABLE is in the constant's name only; the text is "kelvard.autoedit.apple_adplugin".
// Whether a true value turns the plug-in off or on cannot be read from the key and has to be taken
// from the code that uses it.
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
// With a domain put before the name, equal group names from two domains stay distinct: staff in A
// and in B become two names instead of one. Programs that compare group names as plain text will
// then no longer match the short form.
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
// In Windows security policy this age is counted in days, whereas the directory's own password-age
// attributes count units of 100 nanoseconds as negative numbers. Values from the two sources have
// to be converted before they are compared: 42 days is 42 in the policy and -36,288,000,000,000 in
// the directory.
const std::string MAX_PW_AGE JUVO_NAMES_FIRST = "secedit.system.access.maximumpasswordage";
const std::string MIN_PW_AGE JUVO_NAMES_FIRST = "secedit.system.access.minimumpasswordage";
const std::string LOCKOUT_BADCOUNT JUVO_NAMES_FIRST = "secedit.system.access.lockoutbadcount";
// Windows security policy gives the lockout duration in minutes, unlike the password ages beside
// it, which are in days. The bad-logon count above is a plain number, so the three neighbouring
// values have three different units.
const std::string LOCKOUT_DURATION JUVO_NAMES_FIRST = "secedit.system.access.lockoutduration";
const std::string LDAPPROXY_RFC2307 JUVO_NAMES_FIRST = "ldapproxy.rfc2307";
}  // namespace PN
}  // namespace vorn

// ---- Automatic schema
namespace vorn {
namespace PN {
const std::string AUTO_SCHEMA_RIDS JUVO_NAMES_FIRST = "auto.schema.rids";
const std::string AUTO_SCHEMA_APPLE_SCHEME JUVO_NAMES_FIRST = "auto.schema.apple_scheme";
// First uid, first gid and primary gid are three numbers with separate keys. The first two are
// starting points by their wording, the last is a single gid, so it may lie outside the range that
// starts at the first gid.
const std::string AUTO_SCHEMA_FIRST_UID JUVO_NAMES_FIRST = "auto.schema.first.uid";
const std::string AUTO_SCHEMA_FIRST_GID JUVO_NAMES_FIRST = "auto.schema.first.gid";
const std::string AUTO_SCHEMA_PRIMARY_GID JUVO_NAMES_FIRST = "auto.schema.primary.gid";
const std::string AUTO_SCHEMA_SHELL JUVO_NAMES_FIRST = "auto.schema.shell";
const std::string AUTO_SCHEMA_HOMEDIR JUVO_NAMES_FIRST = "auto.schema.homedir";
// Characters that are illegal in a home directory have a key apart from those disallowed in Unix
// names and from the substitution key further down. A character removed from names can still reach
// a home path that is built from something else.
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
// The limit on the length of a Unix name works on a name that other settings here may change
// first, by a domain in front, lower case or substituted characters. With a limit of 8, two long
// names with the same first eight characters would collide if simply cut.
const std::string AUTO_SCHEMA_MAX_UNIX_NAME_LENGTH JUVO_NAMES_FIRST =
    "auto.schema.max.unix.name.length";
const std::string AUTO_SCHEMA_ALLOW_USERS JUVO_NAMES_FIRST = "auto.schema.allow.users";
const std::string AUTO_SCHEMA_ALLOW_GROUPS JUVO_NAMES_FIRST = "auto.schema.allow.groups";
const std::string AUTO_SCHEMA_GROUPS JUVO_NAMES_FIRST = "auto.schema.groups";
// cn need not be unique in a domain, only within its container, whereas sAMAccountName is unique
// in the domain. A Unix name searched for as a cn can therefore match more than one object.
const std::string AUTO_SCHEMA_SEARCH_MAP_UNIXNAME_TO_CN JUVO_NAMES_FIRST =
    "auto.schema.search.map.unixname.to.cn";
}  // namespace PN
}  // namespace vorn

// ---- Disk check, SFU domains, alternate UPN suffixes, dynamic DNS, local groups, AIX, AppArmor,
//      operating-system identity, user lookup, certificates, NIS maps, netgroups
namespace vorn {
namespace PN {
const std::string VORND_DATADIR_CHECK_INTERVAL JUVO_NAMES_FIRST = "kelvard.disk.check.interval";
// The constant's name speaks of a full disk while the text speaks of free space,
// "kelvard.disk.check.free". The two run in opposite directions: a warning at 10 percent free is a
// warning at 90 percent full.
const std::string VORND_DATADIR_FULL_WARN_LEVEL JUVO_NAMES_FIRST = "kelvard.disk.check.free";
const std::string SFU_DOMAIN_LIST JUVO_NAMES_FIRST = "kelvard.sfu.domains";
const std::string KELVARD_ALT_UPN JUVO_NAMES_FIRST = "kelvard.altupns";
const std::string FEDDICK_ENABLED JUVO_NAMES_FIRST = "kelvard.dynamic.dns.enabled";
const std::string FEDDICK_CMD JUVO_NAMES_FIRST = "kelvard.dynamic.dns.command";
const std::string FEDDICK_ERROR_FILE JUVO_NAMES_FIRST = "kelvard.dynamic.dns.error_file";
// Has the tool's name as its first part, as does "feddick.wait.time" below, while the switch,
// command and error file are under "kelvard.dynamic.dns.". All of them concern dynamic DNS
// updates.
const std::string FEDDICK_TCP_TIMEOUT JUVO_NAMES_FIRST = "feddick.tcp.timeout";
const std::string LOCAL_GROUP_FILE JUVO_NAMES_FIRST = "kelvard.local.group.file";
// Which file holds the local groups and whether they are merged are separate keys. The file path
// alone does not say that merging is wanted.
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
// Continues the text of the version key, so a scan by leading text for "kelvard.os.version"
// returns this switch beside the version itself.
const std::string KELVARD_OS_VERSION_USE_WIN7PREFIX JUVO_NAMES_FIRST =
    "kelvard.os.version.use.win7prefix";
// displayName is not required to be unique in the directory, and neither is cn across containers.
// A lookup by either can find several users, so each of the two has a switch of its own instead of
// being part of every lookup.
const std::string KELVARD_LOOKUP_BY_DISPLAY JUVO_NAMES_FIRST = "kelvard.user.lookup.display";
const std::string KELVARD_LOOKUP_BY_CN JUVO_NAMES_FIRST = "kelvard.user.lookup.cn";
const std::string KELVARD_ALLOW_COMPUTER_USERS JUVO_NAMES_FIRST = "kelvard.user.computers";
const std::string KELVARD_CUSTOM_ATTRIBUTES JUVO_NAMES_FIRST = "kelvard.custom.attributes";
const std::string KELVARD_IGNORE_SETGRPSRC JUVO_NAMES_FIRST = "kelvard.ignore.setgrpsrc";
const std::string QUESSID_CERT_DIR JUVO_NAMES_FIRST = "quessid.cert.dir";
// A directory path and not a configuration key, in spite of its place in this namespace. By its
// name it is the default beside "quessid.cert.dir" above. Passing it to a settings lookup would
// search for a key of that text.
const std::string DEFAULT_CERT_DIR JUVO_NAMES_FIRST = "/var/olvanti/net/certs";
const std::string NIS_MAP_DN JUVO_NAMES_FIRST = "nismap.dn";
const std::string KELVARD_PARSE_NETGROUP JUVO_NAMES_FIRST = "kelvard.parse.netgroup";
// An at sign cannot be used freely in some names, so the key gives what replaces it, by its
// wording. If the replacement also occurs in ordinary names, the step cannot be undone without
// ambiguity: with an underscore, a@b and a_b become the same.
const std::string KELVARD_NETGROUP_AT JUVO_NAMES_FIRST = "kelvard.netgroup.at.replacement";
}  // namespace PN
}  // namespace vorn

// ---- DNS resolver, DC and domain caches, server tries, settings files
namespace vorn {
namespace PN {
const std::string DNS_SWEEP_PATTERN JUVO_NAMES_FIRST = "dns.sweep.pattern";
const std::string DNS_RESWEEP_INTERVAL JUVO_NAMES_FIRST = "dns.resweep.interval";
// Servers found dead and servers found alive have separate sweep intervals beside the general one.
// A short interval for dead servers notices a recovery sooner but spends time-outs on servers that
// still do not answer.
const std::string DNS_DEAD_RESWEEP JUVO_NAMES_FIRST = "dns.dead.resweep.interval";
const std::string DNS_ALIVE_RESWEEP JUVO_NAMES_FIRST = "dns.alive.resweep.interval";
const std::string DNS_UDP_RETRIES JUVO_NAMES_FIRST = "dns.udp.retries";
const std::string DNS_TIMEOUT JUVO_NAMES_FIRST = "dns.timeout";
const std::string DNS_TCP_TIMEOUT JUVO_NAMES_FIRST = "dns.tcp.timeout";
// Plural in text and name, where the TCP key and the general key are singular. This one can hold
// several values by its wording, so it must not be read as though it were the single
// "dns.timeout".
const std::string DNS_UDP_TIMEOUTS JUVO_NAMES_FIRST = "dns.udp.timeouts";
const std::string DNS_SERVERS JUVO_NAMES_FIRST = "dns.servers";
const std::string DNS_SEARCH JUVO_NAMES_FIRST = "dns.search";
// Negative answers are kept under a different key from "dns.cache.timeout" at the start of the
// directory-access group. A name looked up just before its record is created stays unknown for as
// long as the negative answer is held.
const std::string DNS_CACHE_NEGATIVE JUVO_NAMES_FIRST = "dns.cache.negative";
const std::string DNS_STARTUP_SWEEP_COUNT JUVO_NAMES_FIRST = "dns.startup.sweep.count";
const std::string DNS_STARTUP_SERVER_SWEEP_COUNT JUVO_NAMES_FIRST =
    "dns.startup.server.sweep.count";
const std::string DNS_SORT JUVO_NAMES_FIRST = "dns.sort";
const std::string DNS_QUERY_ALL_SERVERS JUVO_NAMES_FIRST = "dns.query.all.servers";
const std::string DNS_CHANGE_CHECK JUVO_NAMES_FIRST = "dns.change.check.interval";
// The port and its maximum together describe a range by their wording. Ports are 16-bit numbers,
// so 65535 is the highest possible value, and a maximum below the port would leave the range
// empty.
const std::string DNS_ROUTE_CHECK_PORT JUVO_NAMES_FIRST = "dns.route.check.port";
const std::string DNS_ROUTE_CHECK_PORT_MAX JUVO_NAMES_FIRST = "dns.route.check.port.max";
const std::string FAST_DC_SWEEP_PATTERN JUVO_NAMES_FIRST = "dc.fast.sweep.pattern";
const std::string DEEP_DC_SWEEP_PATTERN JUVO_NAMES_FIRST = "dc.deep.sweep.pattern";
// Dead and live entries have separate refresh keys for domain controllers and again for domains,
// four in all. The names put CACHE last while the texts end in "cache.refresh", so the values are
// refresh settings and not cache sizes or locations.
const std::string DEAD_DC_CACHE JUVO_NAMES_FIRST = "dc.dead.cache.refresh";
const std::string LIVE_DC_CACHE JUVO_NAMES_FIRST = "dc.live.cache.refresh";
const std::string DEAD_DOMAIN_CACHE JUVO_NAMES_FIRST = "domain.dead.cache.refresh";
const std::string LIVE_DOMAIN_CACHE JUVO_NAMES_FIRST = "domain.live.cache.refresh";
const std::string DC_SPEED_SORT JUVO_NAMES_FIRST = "dc.speed.sort";
const std::string DC_PENALTY_TIME JUVO_NAMES_FIRST = "dc.penalty.time";
const std::string GC_LOCATOR_SHORTCUT JUVO_NAMES_FIRST = "kelvard.gc.locator.shortcut";
const std::string MAX_SERVERS_TRY JUVO_NAMES_FIRST = "kelvard.server.try.max";
// The sense is negative: the text ends in "disabled", so a true value turns the files off. Code
// that asks whether they are in use has to invert the value.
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
// The name of the SELinux library and the path accepted for it are two keys. Loading by a bare
// name leaves the search to the dynamic loader, while a path fixes which file is meant.
const std::string LIBSELINUX_VALID_PATH JUVO_NAMES_FIRST = "selinux.lib.path";
const std::string TOKEND_PIV_PIN_CACHE_TIME JUVO_NAMES_FIRST = "tokend.piv.pin_cache_timeout";
const std::string FIPS_MODE_ENABLE JUVO_NAMES_FIRST = "fips.mode.enable";
const std::string CERT_DOMAINTRUST_CHECK JUVO_NAMES_FIRST = "cert.domaintrust.check";
const std::string GETPQSTATUS_BYPASS JUVO_NAMES_FIRST = "kelvard.getpqstatus.bypass";
const std::string CLEAN_SUDO_CACHE JUVO_NAMES_FIRST = "kelvard.sudo.clear.passwd.timestamp";
// The sudo and qzdo clean-up keys run in parallel, but the directories do not:
// "kelvard.sudo.timestampdir" against "qzdo.timestampdir". The second lacks "kelvard.", so its
// text cannot be made by exchanging one word in the first.
const std::string CLEAN_QZDO_CACHE JUVO_NAMES_FIRST = "kelvard.qzdo.clear.passwd.timestamp";
const std::string SUDO_TIMESTAMPDIR JUVO_NAMES_FIRST = "kelvard.sudo.timestampdir";
const std::string QZDO_TIMESTAMPDIR JUVO_NAMES_FIRST = "qzdo.timestampdir";
const std::string AUDITTRAIL_TARGETS JUVO_NAMES_FIRST = "audittrail.targets";
const std::string AUDITTRAIL_QZ_COMMAND_WITH_ARGS JUVO_NAMES_FIRST =
    "audittrail.qz.command.with.args";
// The leading part of the hook keys, with its dot, to which a hook's name is appended. The two
// settings below begin with the same text, so a walk over all keys with this beginning also meets
// "cli.hook.timeout" and "cli.hook.trosk.cache", which are options by their names and not hooks.
const std::string CLI_HOOK_PREFIX JUVO_NAMES_FIRST = "cli.hook.";
const std::string CLI_HOOK_TIMEOUT JUVO_NAMES_FIRST = "cli.hook.timeout";
const std::string CLI_HOOK_TROSK_CACHE JUVO_NAMES_FIRST = "cli.hook.trosk.cache";
const std::string GREMICK_PRESERVE_EXECUTION_BITS JUVO_NAMES_FIRST =
    "gremick.preserve.execution.bits";
// The middle of this key contains capitals and underscores. Comparison of std::string is case
// sensitive, so a lower-cased copy of the text is a different key.
const std::string AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ JUVO_NAMES_FIRST =
    "audittrail.Olvanti_Suite.Trusted_Path.machinecred.skippq";
// A certificate without an extended key usage extension is not restricted by it to certain
// purposes, so whether to accept one at smart-card login is a policy choice. The check of the
// KDC's own certificate is a separate key on the next line.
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
// By the name and text this concerns credential caches by Unix name and begins with "krb5.",
// unlike the renewal list above it, which begins with "kelvard.krb5.". The two therefore do not
// sort together.
const std::string ACCOUNT_CCACHE_UNIXNAMES JUVO_NAMES_FIRST = "krb5.ccache.unixnames";
const std::string CLOUD_CONNECTOR_OVERRIDE JUVO_NAMES_FIRST = "kelvard.cloud.connector";
const std::string CLOUD_IWA_URL_OVERRIDE JUVO_NAMES_FIRST = "kelvard.cloud.iwa.url";
const std::string DEFAULT_CLOUD_CONNECTOR_SUBNET_PREFERENCE JUVO_NAMES_FIRST =
    "kelvard.cloud.connector.subnet.preference.enabled";
const std::string CLOUD_DIRECT_CONNECTION JUVO_NAMES_FIRST = "kelvard.cloud.direct.connection";
const std::string CLOUD_PROXY_SERVER JUVO_NAMES_FIRST = "kelvard.http.proxy.server";
// The proxy keys begin with "kelvard.http.proxy." although the constants say CLOUD_PROXY. The
// address key "kelvard.http.proxy.server" is the beginning of the two keys for authentication, so
// only a whole-text match picks out the address.
const std::string CLOUD_PROXY_AUTH_REQUIRED JUVO_NAMES_FIRST =
    "kelvard.http.proxy.server.auth.required";
const std::string CLOUD_PROXY_AUTH_TYPE JUVO_NAMES_FIRST = "kelvard.http.proxy.server.auth.type";
const std::string CLOUD_PROXY_CRED_EXP_CHK_TIME JUVO_NAMES_FIRST =
    "kelvard.http.proxy.cred.exp.chk.time";
const std::string CLOUD_REST_VERSION JUVO_NAMES_FIRST = "kelvard.cloud.rest.version";
const std::string KELVARD_MFA_ENABLED_OVERRIDE JUVO_NAMES_FIRST = "kelvard.mfa.enabled.override";
// Certificate checking can be skipped separately for the IWA connection and, with the key after
// this, for the cloud connection. Skipping it leaves a TLS connection encrypted, but the identity
// of the other end is then unproved. The sense is negative: true means no check.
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
// The legacyzone keys repeat, under their own leading text, settings such as the cloud address and
// tenant. The rescue users are kept apart from the required users, so one name can stand on both
// lists; which list wins is decided where they are read.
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
// Tokens and connections have separate maxima. The number of one does not bound the number of the
// other, since several requests can share a token and one connection can serve several requests in
// turn.
const std::string KELVARD_CLOUD_AUTH_TOKEN_MAX JUVO_NAMES_FIRST = "kelvard.cloud.auth.token.max";
const std::string KELVARD_CLOUD_AUTH_CONN_MAX JUVO_NAMES_FIRST = "kelvard.cloud.auth.conn.max";
const std::string CLOUD_CURL_DEBUG JUVO_NAMES_FIRST = "kelvard.cloud.curl.debug";
const std::string CLOUD_CURL_TIMEOUT JUVO_NAMES_FIRST = "kelvard.cloud.curl.timeout";
const std::string CLOUD_CONNECTOR_REFRESH_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.cloud.connector.refresh.interval";
// The interval for recovering is apart from the one for regular refresh above, so that a lost
// connector can be looked for more often than a working one is confirmed.
const std::string CLOUD_CONNECTOR_RECOVER_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.cloud.connector.recover.interval";
const std::string CLOUD_CONNECTOR_LOCAL JUVO_NAMES_FIRST = "kelvard.cloud.connector.local";
const std::string DEPLOY_REPORT_UPDATE_INTERVAL JUVO_NAMES_FIRST =
    "kelvard.deploy.report.update.interval";
const std::string HEARTBEAT_INTERVAL JUVO_NAMES_FIRST = "kelvard.heartbeat.interval";
// Written in lower case, "bg-main", whereas the run-queue name at the head of the table is
// "bg-MAIN". A key built from that queue name without changing case would not match this one.
const std::string BGMAIN_INTERVAL JUVO_NAMES_FIRST = "kelvard.bg-main.interval";
// The directory's logonHours attribute holds the permitted hours as a bit map in UTC. Enforcing it
// locally needs the time converted first: a logon at 08:00 in a zone two hours ahead of UTC is
// judged by the bit for 06:00.
const std::string KELVARD_LOGONHOURS_LOCAL_ENFORCEMENT JUVO_NAMES_FIRST =
    "kelvard.logonhours.local.enforcement";
// This and the key for groups continue "krb5.cache.infinite.renewal" from the Kerberos group. They
// are lists, while the shorter key is the general setting.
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
// Command arguments are limited by the system as well: exec fails with E2BIG when they are too
// long in total. A value above the system's limit therefore gives no further room.
const std::string KELVARD_LOCAL_ACCOUNT_NOTIFICATION_CLI_ARG_LENGTH_MAX JUVO_NAMES_FIRST =
    "kelvard.local.account.notification.cli.arg.length.max";
// User and group password fields have separate keys. In passwd and group files an x in this field
// points to the shadow file, and an empty field can mean that no password is needed, so the texts
// placed there matter.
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
// The pause between two attempts and the total time spent waiting are different limits. If both
// are in one unit, a pause of 100 and a total of 1000 allow about ten attempts. A pause longer
// than the total leaves little or no room for a second one.
const std::string HTTP_PROXY_CRED_FILE_LOCK_RETRY_TOTAL_DELAY JUVO_NAMES_FIRST =
    "http.proxy.cred.file.lock.retry.total.delay";
const std::string KELVARD_TCP_CONNECT_TIMEOUT JUVO_NAMES_FIRST = "kelvard.tcp.connect.timeout";
// A random delay spreads work that would otherwise start at the same moment. The text gives no
// unit and does not say whether the value is an upper bound or an average.
const std::string QUEUEABLE_RANDOM_DELAY_INTERVAL JUVO_NAMES_FIRST =
    "queueable.random.delay.interval";
const std::string KELVARD_1WAY_XFOREST_TRUST_FORCE JUVO_NAMES_FIRST =
    "kelvard.one-way.x-forest.trust.force";
const std::string KELVARD_KRB5_CCACHE_DIR JUVO_NAMES_FIRST = "kelvard.krb5.ccache.dir";
// Continues the directory key with the same ending as the check on the KCM socket path. The
// directory and its check are separate settings, so pointing to another directory does not change
// whether it is checked.
const std::string KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK JUVO_NAMES_FIRST =
    "kelvard.krb5.ccache.dir.secure.usable.check";
const std::string DNS_USE_CACHINGSERVER JUVO_NAMES_FIRST = "kelvard.dns.cachingserver";
const std::string KELVARD_LOCAL_FOREST_ALTUPN_LOOKUP JUVO_NAMES_FIRST =
    "kelvard.local.forest.altupn.lookup";
// Unix names are case sensitive by custom, while Active Directory matches account names without
// regard to case. Treating Unix names without regard to case makes Jo and jo one user, which can
// merge two entries that were distinct before.
const std::string KELVARD_UNIXNAME_CASE_INSENSITIVE JUVO_NAMES_FIRST =
    "kelvard.unixname.case.insensitive";
}  // namespace PN
}  // namespace vorn

// ---- Feature name
namespace vorn {
namespace FN {
// The feature name itself, without the ending ".enabled" of the configuration key that has nearly
// the same text. It is in a different namespace, so the two constants cannot be mixed up by an
// unqualified name inside one of them.
const std::string MICROSOFT_PAM_PRIV_ESCALATION JUVO_NAMES_FIRST =
    "microsoft.pam.privilege.escalation";
}  // namespace FN
}  // namespace vorn

// ---- Directory object kinds
const std::string DS_GROUP_OBJ JUVO_NAMES_FIRST = "group";
// The same text as the object class AD_OC_USER further down, while the category for users is
// "Person". Class, category and this kind are three vocabularies; for groups they differ merely by
// case, "group" against "Group".
const std::string DS_USER_OBJ JUVO_NAMES_FIRST = "user";

// ---- Agent attributes of users and groups
const std::string VORN_ALT_KEY JUVO_NAMES_FIRST = "_AltKey";
// The source of the two copies below, so all three constants hold "_UnixName". A user's name and a
// group's name are thus filed under one attribute, and a record's kind has to be known from
// something else than this attribute.
const std::string VORN_UNIXNAME JUVO_NAMES_FIRST = "_UnixName";
const std::string VORN_USERNAME JUVO_NAMES_FIRST = VORN_UNIXNAME;  // always the same text as its source
// A copy of a copy: "_UnixName" goes from VORN_UNIXNAME to VORN_USERNAME and from there to here.
// The copying happens at start-up, so these lines must keep their order; placed above its source,
// this one would read a string whose constructor has not run.
const std::string VORN_GROUPNAME JUVO_NAMES_FIRST = VORN_USERNAME;  // always the same text as its source
// LDAP attribute names start with a letter, so the leading underscore keeps the agent's own
// attributes apart from those of the directory even in one record. "_Uid" cannot clash with the
// directory's "uid", nor "_userPassword" with "userPassword".
const std::string VORN_UID JUVO_NAMES_FIRST = "_Uid";
const std::string VORN_GID JUVO_NAMES_FIRST = "_Gid";
// The next number to give out, by its text, and so different in kind from "_Uid", which belongs to
// one user. Two writers that read it at the same time would give out the same number unless the
// update is guarded.
const std::string VORN_UIDNEXT JUVO_NAMES_FIRST = "_UidNext";
const std::string VORN_GIDNEXT JUVO_NAMES_FIRST = "_GidNext";
const std::string VORN_DEFAULT_SHELL JUVO_NAMES_FIRST = "_DefaultShell";
const std::string VORN_DEFAULT_HOME JUVO_NAMES_FIRST = "_DefaultHome";
const std::string VORN_SHELL JUVO_NAMES_FIRST = "_LoginShell";
const std::string VORN_GECOS JUVO_NAMES_FIRST = "_GECOS";
const std::string VORN_HOMEDIR JUVO_NAMES_FIRST = "_HomeDirectory";
const std::string VORN_ZONE_VISIBLE JUVO_NAMES_FIRST = "_ZoneVisible";
const std::string VORN_SYSRIGHTS JUVO_NAMES_FIRST = "_SysRights";
// Acquired is separate from the rights themselves in "_SysRights", which allows an empty list of
// rights to be told from one that has not been fetched.
const std::string VORN_SYSRIGHTS_ACQUIRED JUVO_NAMES_FIRST = "_SysRightsAcquired";
const std::string VORN_MSPAM_TGT_EXPIRE_TIME JUVO_NAMES_FIRST = "_MSPAMTGTExpireTime";
const std::string VORN_PARTIAL_USER_INFO JUVO_NAMES_FIRST = "_PartialUserInfo";
const std::string VORN_SYSRIGHTS_FROM_USERGROUPS JUVO_NAMES_FIRST = "_SysRightsFromUserGroups";
const std::string VORN_LOCAL_ACCOUNT_STATE JUVO_NAMES_FIRST = "_State";
const std::string VORN_NTLM_USERNAME JUVO_NAMES_FIRST = "_NtlmName";

// ---- AIX extended user attributes
const std::string VORN_AIX_ACCT_LOCKED JUVO_NAMES_FIRST = "_Account_locked";
// The names in this group come in pairs with the "aix." names near the end of the table, but one
// text cannot be worked out from the other. "_Maxage" goes with "aix.maxage", yet "_Loginchk" goes
// with "aix.login" and "_Tty" with "aix.ttys". A translation has to list the pairs by hand.
const std::string VORN_AUTH1 JUVO_NAMES_FIRST = "_Auth1";
const std::string VORN_AUTH2 JUVO_NAMES_FIRST = "_Auth2";
const std::string VORN_REGISTRY JUVO_NAMES_FIRST = "_Registry";
const std::string VORN_SYSTEM JUVO_NAMES_FIRST = "_System";
// On AIX an account's expiry is a date in the form MMDDhhmmyy, and 0 means that it does not
// expire. It is no count of seconds or days, so it cannot be compared directly with the expiry of
// a shadow or directory record.
const std::string VORN_EXPIRES JUVO_NAMES_FIRST = "_Expires";
const std::string VORN_MAXAGE JUVO_NAMES_FIRST = "_Maxage";
const std::string VORN_MINAGE JUVO_NAMES_FIRST = "_Minage";
const std::string VORN_ADMIN JUVO_NAMES_FIRST = "_Admin";
const std::string VORN_ADMGROUPS JUVO_NAMES_FIRST = "_Admgroups";
const std::string VORN_AUDITCLASSES JUVO_NAMES_FIRST = "_Auditclasses";
const std::string VORN_CORE_COMPRESS JUVO_NAMES_FIRST = "_Core_compress";
const std::string VORN_CORE_PATHNAME JUVO_NAMES_FIRST = "_Core_pathname";
// This text begins "_Core_pathname", and "_Core", the size limit further down, begins both.
// Lookups must compare whole names, or a path setting could be taken for a limit.
const std::string VORN_CORE_PATH JUVO_NAMES_FIRST = "_Core_path";
const std::string VORN_CORE_NAMING JUVO_NAMES_FIRST = "_Core_namng";
const std::string VORN_CORE_NAME JUVO_NAMES_FIRST = "_Core_name";
const std::string VORN_DAEMON JUVO_NAMES_FIRST = "_Daemon";
const std::string VORN_DCE_EXPORT JUVO_NAMES_FIRST = "_Dce_export";
const std::string VORN_DICTIONLIST JUVO_NAMES_FIRST = "_Dictionlist";
const std::string VORN_MINALPHA JUVO_NAMES_FIRST = "_MinAlpha";
// Lower-case and upper-case letters have minima of their own beside the one for letters in
// general. Since a lower-case letter also counts as a letter, the three minima overlap and must
// not simply be added up to find the shortest possible password.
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
// AIX can bar the reuse of old passwords by time and by number, which are the expiry above and the
// size here. They are separate conditions, so a password may be old enough under one and still be
// among those remembered by the other.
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
// Names the limits as a whole by its text, "_Limits", whereas the individual limits for file size,
// core, processor time and so on have their own attributes below.
const std::string VORN_ULIMIT JUVO_NAMES_FIRST = "_Limits";
const std::string VORN_ADMS JUVO_NAMES_FIRST = "_Adms";
const std::string VORN_EFS_ADMINKS_ACCESS JUVO_NAMES_FIRST = "_Efs_admin_access";
// The texts of the efs group do not follow the constants closely: this is
// "_Efs_admin_change_by_user", and its configuration twin is "aix.efs_allowksmodechangebyuser".
// Use the constants and not a text put together from their names.
const std::string VORN_EFS_CHANGE_BY_USER JUVO_NAMES_FIRST = "_Efs_admin_change_by_user";
const std::string VORN_FILE_ALGO JUVO_NAMES_FIRST = "_Efs_file_algo";
const std::string VORN_KSMODE JUVO_NAMES_FIRST = "_Efs_ks_mode";
const std::string VORN_KSACCESS JUVO_NAMES_FIRST = "_Efs_ks_access";
const std::string VORN_KSALGO JUVO_NAMES_FIRST = "_Efs_ks_algo";
const std::string VORN_MAXULOGS JUVO_NAMES_FIRST = "_Maxulogs";
const std::string VORN_UACTIVITY JUVO_NAMES_FIRST = "_Uactivity";
const std::string VORN_UTOCOUNT JUVO_NAMES_FIRST = "_Utocount";
// The letters sl and tl, with def, min and max before them, name separate attributes that differ
// by one or two characters: "_Minsl", "_Mintl" and "_Mincl". A slip of one letter gives another
// valid name, which the compiler cannot notice.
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
// Written "_UserCpu" and not "_Cpu", which is in use further down for another attribute, VORN_CPU.
// If the limit were called "_Cpu" as well, the two would overwrite each other in a record that had
// both.
const std::string VORN_UCPU JUVO_NAMES_FIRST = "_UserCpu";
const std::string VORN_UDATA JUVO_NAMES_FIRST = "_Data";
const std::string VORN_URSS JUVO_NAMES_FIRST = "_Rss";
const std::string VORN_USTACK JUVO_NAMES_FIRST = "_Stack";
const std::string VORN_UNOFILES JUVO_NAMES_FIRST = "_Nofiles";
// The ending "_hard" marks the hard limit, and the same name without it is the soft one. A process
// can raise its soft limit up to the hard limit, so a soft value above the hard value cannot take
// effect.
const std::string VORN_UFSIZE_HARD JUVO_NAMES_FIRST = "_Fsize_hard";
const std::string VORN_UCORE_HARD JUVO_NAMES_FIRST = "_Core_hard";
const std::string VORN_UCPU_HARD JUVO_NAMES_FIRST = "_UserCpu_hard";
const std::string VORN_UDATA_HARD JUVO_NAMES_FIRST = "_Data_hard";
const std::string VORN_URSS_HARD JUVO_NAMES_FIRST = "_Rss_hard";
const std::string VORN_USTACK_HARD JUVO_NAMES_FIRST = "_Stack_hard";
const std::string VORN_UNOFILES_HARD JUVO_NAMES_FIRST = "_Nofiles_hard";
const std::string VORN_UTHREADS JUVO_NAMES_FIRST = "_Threads";
const std::string VORN_UNPROC JUVO_NAMES_FIRST = "_Nproc";
// Hard limits for threads and processes follow here after their soft ones, apart from the main
// block of hard limits above. A loop or table that copies only the adjoining block would leave
// these two out.
const std::string VORN_UTHREADS_HARD JUVO_NAMES_FIRST = "_Threads_hard";
const std::string VORN_UNPROC_HARD JUVO_NAMES_FIRST = "_Nproc_hard";
const std::string VORN_SYSENV JUVO_NAMES_FIRST = "_Sysenv";
const std::string VORN_USRENV JUVO_NAMES_FIRST = "_Usrenv";
const std::string VORN_ROLES JUVO_NAMES_FIRST = "_Roles";
const std::string VORN_LASTUP JUVO_NAMES_FIRST = "_Lastup";
const std::string VORN_FLAGS JUVO_NAMES_FIRST = "_Aix_flags";
const std::string VORN_LASTTIME JUVO_NAMES_FIRST = "_Lasttime";
// The letter U before LAST marks the unsuccessful login, as the configuration twin
// "aix.time_last_unsuccessful_login" shows, while the constant without it is the last successful
// one. "_Lasttime" and "_Ulasttime" thus differ in meaning as much as success and failure.
const std::string VORN_ULASTTIME JUVO_NAMES_FIRST = "_Ulasttime";
const std::string VORN_LASTTTY JUVO_NAMES_FIRST = "_Lasttty";
const std::string VORN_LASTHOST JUVO_NAMES_FIRST = "_Lasthost";
const std::string VORN_ULASTHOST JUVO_NAMES_FIRST = "_Ulasthost";
const std::string VORN_ULOGCNT JUVO_NAMES_FIRST = "_Ulogcnt";
const std::string VORN_HOSTSALLOWEDLOGIN JUVO_NAMES_FIRST = "_Hostsallowedlogin";
// Allowed and denied hosts are independent lists. What holds for a host on both, or on neither, is
// not settled by these names.
const std::string VORN_HOSTSDENIEDLOGIN JUVO_NAMES_FIRST = "_Hostsdeniedlogin";
const std::string VORN_RCMDS JUVO_NAMES_FIRST = "_Rcmds";

// ---- Audit and protected-password attributes
const std::string VORN_AUDIT_ID JUVO_NAMES_FIRST = "_auditId";
const std::string VORN_AUDIT_FLAG JUVO_NAMES_FIRST = "_auditFlag";
// These attributes have lower-case texts after the underscore, "_prfd_encrypt", while most user
// attributes above begin with a capital. Comparison is case sensitive, so the difference matters.
const std::string VORN_PR_FD_ENCRYPT JUVO_NAMES_FIRST = "_prfd_encrypt";
const std::string VORN_PR_FD_UID JUVO_NAMES_FIRST = "_prfd_uid";
const std::string VORN_PR_LOGIN_PARAMS JUVO_NAMES_FIRST = "_pr_login_params";

// ---- HP-UX extended user attributes
const std::string VORN_HPUX_AUTH_U_BOOT_AUTH JUVO_NAMES_FIRST = "_Hpux_u_bootauth";
const std::string VORN_HPUX_AUTH_U_MINCHG JUVO_NAMES_FIRST = "_Hpux_u_minchg";
const std::string VORN_HPUX_AUTH_U_MAXLEN JUVO_NAMES_FIRST = "_Hpux_u_maxlen";
// Expiry and lifetime are separate in the HP-UX protected password database: an expired password
// can still be changed by its user, while one past its lifetime locks the account. Mixing up these
// two constants would lock users out instead of asking for a new password.
const std::string VORN_HPUX_AUTH_U_EXP JUVO_NAMES_FIRST = "_Hpux_u_exp";
const std::string VORN_HPUX_AUTH_U_LIFE JUVO_NAMES_FIRST = "_Hpux_u_life";
// Successful and unsuccessful changes are recorded apart, as logins are below, with "suc" and
// "unsuc" as the only difference in the texts. The number of failed logins is
// "_Hpux_u_numunsuclog", and the time of the last is "_Hpux_u_unsuclog".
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
// The number of tries allowed. It has a meaning only together with the count of failed logins
// above, and it is separate from the lock flag below: an account can be locked without having
// reached the number.
const std::string VORN_HPUX_AUTH_U_MAXTRIES JUVO_NAMES_FIRST = "_Hpux_u_maxtries";
const std::string VORN_HPUX_AUTH_U_LOCK JUVO_NAMES_FIRST = "_Hpux_u_lock";

// ---- Agent attributes: password synchronisation, versions, defaults, mapped names
const std::string VORN_ALT_PWHASH JUVO_NAMES_FIRST = "_AltPasswordHash";
const std::string VORN_USER_PWSYNC JUVO_NAMES_FIRST = "_PwSync";
// Differs from the directory's "userPrincipalName" only by the underscore, and "_Upn" further down
// is a third name of the same kind. Before storing or reading a principal name, decide whether the
// directory's value or the agent's own is meant.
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
// Differs from "_NisDomain", the zone attribute VORN_ZONE_SFU, only in the case of one letter.
// They are two names under case-sensitive comparison; a container that ignores case would merge
// them into one entry.
const std::string VORN_NISDOMAIN JUVO_NAMES_FIRST = "_nisDomain";
const std::string VORN_ALT_MAP_USERNAME JUVO_NAMES_FIRST = "_MapUserName";
// The _Map names give, for an ordinary attribute, where its value is to be found, by their
// wording: "_MapUserId" goes with "_Uid" and "_MapUserGid" with "_Gid". The gid of a group has its
// own name, "_MapGroupId", so users and groups can be mapped differently.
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
// Both kinds of object use "msSFU30Name", so a search for a name alone can match a user and a
// group. Such a filter needs a condition on the class or category as well.
const std::string SFU_GROUPNAME JUVO_NAMES_FIRST = SFU_USERNAME;  // always the same text as its source
const std::string SFU_UID JUVO_NAMES_FIRST = "msSFU30UidNumber";
const std::string SFU_GID JUVO_NAMES_FIRST = "msSFU30GidNumber";
const std::string SFU_SHELL JUVO_NAMES_FIRST = "msSFU30LoginShell";
const std::string SFU_GECOS JUVO_NAMES_FIRST = "msSFU30Gecos";
const std::string SFU_HOMEDIR JUVO_NAMES_FIRST = "msSFU30HomeDirectory";
const std::string SFU_PASSWORD JUVO_NAMES_FIRST = "msSFU30Password";
const std::string SFU_DOMAIN JUVO_NAMES_FIRST = "msSFU30NisDomain";
// Holds the members as distinguished names in this schema, in contrast to "memberUid" of RFC 2307,
// which holds login names. A reader that treats the one as the other finds no matching accounts.
const std::string SFU_GROUP_MEMBERS JUVO_NAMES_FIRST = "msSFU30PosixMember";

// ---- Special values and basic directory attributes
const std::string EMPTY_STRING JUVO_NAMES_FIRST = "";
// In LDAP an asterisk asks for all ordinary attributes when it stands in the list of attributes,
// and tests for presence when it stands as the value in a filter. Operational and constructed
// attributes are not included and have to be named.
const std::string AD_ANY JUVO_NAMES_FIRST = "*";
const std::string AD_OBJECT_CLASS JUVO_NAMES_FIRST = "objectClass";
// Held as binary data and not in the form S-1-5-21 that people read. In a search filter the bytes
// have to be written as a backslash and two hexadecimal digits each, or the value may contain
// characters that end the filter early.
const std::string AD_OBJECT_SID JUVO_NAMES_FIRST = "objectSid";
// Can have several values, the SIDs an account had in earlier domains. Access checks consider them
// beside objectSid, so an account may match a rule by a SID that is not its present one.
const std::string AD_SID_HISTORY JUVO_NAMES_FIRST = "sIDHistory";
const std::string AD_OBJECT_CATEGORY JUVO_NAMES_FIRST = "objectCategory";

// ---- Object categories
const std::string AD_GROUP_CATEGORY JUVO_NAMES_FIRST = "Group";
// Contacts share this category with users, and computers have their own although the computer
// class derives from user. A filter for users alone thus combines the category Person with the
// object class user; each by itself matches too much.
const std::string AD_USER_CATEGORY JUVO_NAMES_FIRST = "Person";
const std::string AD_COMPUTER_CATEGORY JUVO_NAMES_FIRST = "Computer";
const std::string AD_CONTAINER_CATEGORY JUVO_NAMES_FIRST = "Container";
const std::string AD_ORGUNIT_CATEGORY JUVO_NAMES_FIRST = "Organizational-Unit";
// Also the source of VORN_EXT_CATEGORY further down, so a change of this text changes that
// constant too, at the next start of the program.
const std::string AD_SCP_CATEGORY JUVO_NAMES_FIRST = "Service-Connection-Point";
const std::string AD_CLASS_STORE_CATEGORY JUVO_NAMES_FIRST = "Class-Store";
// Stands for a principal from outside the forest that has been placed in a local group. The entry
// is named by its SID and carries none of the account's names, so these have to be looked up in
// the other domain.
const std::string AD_FSP_CATEGORY JUVO_NAMES_FIRST = "Foreign-Security-Principal";
const std::string AD_TRUSTED_DN_CATEGORY JUVO_NAMES_FIRST = "Trusted-Domain";
const std::string AD_DOMAIN_DNS_CATEGORY JUVO_NAMES_FIRST = "Domain-DNS";
// From here most texts are spelled like object classes of the NIS and RFC 2307 schemas and not
// like the hyphenated category names above. They carry no number, so nothing in this table ties
// them to the values of DSObjectType; a mapping between the two has to be written out.
const std::string AD_NETGROUP_CATEGORY JUVO_NAMES_FIRST = "NisNetgroup";
const std::string AD_PROTOCOL_CATEGORY JUVO_NAMES_FIRST = "IpProtocol";
const std::string AD_RPC_CATEGORY JUVO_NAMES_FIRST = "oncRpc";
const std::string AD_HOST_CATEGORY JUVO_NAMES_FIRST = "ipHost";
const std::string AD_ETHER_CATEGORY JUVO_NAMES_FIRST = "ieee802Device";
const std::string AD_NET_CATEGORY JUVO_NAMES_FIRST = "ipNetwork";
const std::string AD_PASSWORD_SETTING_CATEGORY JUVO_NAMES_FIRST = "ms-DS-Password-Settings";
const std::string AD_SHADOW_CATEGORY JUVO_NAMES_FIRST = "ShadowAccount";
// Users and groups have Posix categories here beside "Person" and "Group". They are further texts
// and not synonyms: a comparison with one does not match the other.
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
// The same text as AD_CLASS_STORE_CATEGORY above, "Class-Store", from a second literal. The
// constants compare equal, so a table that has both as keys holds a single entry.
const std::string AD_CLSSTORE_CATEGORY JUVO_NAMES_FIRST = "Class-Store";

// ---- Directory attributes and trust-record fields
const std::string AD_USER_PRINCIPAL_NAME JUVO_NAMES_FIRST = "userPrincipalName";
const std::string AD_USERNAME JUVO_NAMES_FIRST = "sAMAccountName";
// In Active Directory users, groups and computers draw their sAMAccountName from one set that is
// unique in the domain. A name therefore identifies one object without its kind being known, but
// finding an object does not mean that it is a group.
const std::string AD_GROUPNAME JUVO_NAMES_FIRST = AD_USERNAME;  // always the same text as its source
// A set of bits in a signed 32-bit number. The highest bit marks a security group and makes the
// value negative: a global security group, 0x80000002, is read as -2147483646. Tests have to mask
// bits and not compare sizes.
const std::string AD_GROUP_TYPE JUVO_NAMES_FIRST = "groupType";
// Counts units of 100 nanoseconds since the start of 1601. Both 0 and the largest 64-bit value
// mean that the account does not expire, so these have to be handled before any comparison with
// the present time.
const std::string AD_USER_EXPIRE JUVO_NAMES_FIRST = "accountExpires";
// Counted like the account expiry, from 1601. A value of 0 is not a date: it means that the
// password must be changed at the next logon. Taken as a date it would only look like a very old
// password.
const std::string AD_PWCHG_LAST JUVO_NAMES_FIRST = "pwdLastSet";
const std::string AD_USER_WORKSTATIONS JUVO_NAMES_FIRST = "userWorkstations";
const std::string AD_OS_NAME JUVO_NAMES_FIRST = "operatingSystem";
const std::string AD_OS_VERSION JUVO_NAMES_FIRST = "operatingSystemVersion";
const std::string AD_OS_SERVICEPACK JUVO_NAMES_FIRST = "operatingSystemServicePack";
const std::string AD_LOCAL_POLICY JUVO_NAMES_FIRST = "localPolicyFlags";
// Holds the last part of the group's SID, not a Unix gid. The full SID is the domain's SID
// followed by this number, so 513 in domain S-1-5-21-a-b-c gives S-1-5-21-a-b-c-513.
const std::string AD_PRIMARY_GID JUVO_NAMES_FIRST = "primaryGroupID";
// Computed by the directory on the group and equal to the number that members have in
// primaryGroupID. As a constructed attribute it is returned when it is asked for by name and
// cannot be used in a search filter.
const std::string AD_PRIMARY_GROUP_TOKEN JUVO_NAMES_FIRST = "primaryGroupToken";
// Read from the root entry of a domain controller and valid for that controller alone, because
// each counts for itself. Keep it together with the name of the server it came from.
const std::string AD_HIGHEST_USN JUVO_NAMES_FIRST = "highestCommittedUSN";
const std::string AD_ROOT_NAMING_CTX JUVO_NAMES_FIRST = "rootDomainNamingContext";
// For large groups Active Directory returns the values in portions under a name such as
// "member;range=0-1499". A test for equality with this text then misses them, so the name has to
// be cut at the semicolon and the next portion requested.
const std::string AD_GROUP_MEMBERS JUVO_NAMES_FIRST = "member";
const std::string AD_SERVER_PRINCIPAL_NAME JUVO_NAMES_FIRST = "servicePrincipalName";
const std::string AD_DESCRIPTION JUVO_NAMES_FIRST = "description";
// Belongs to trusted-domain entries and holds the SID of the other domain. The SID of an ordinary
// object is in "objectSid", so the two constants are not interchangeable in spite of their similar
// names.
const std::string AD_SID JUVO_NAMES_FIRST = "securityIdentifier";
const std::string AD_KEY_VERSION_NUMBER JUVO_NAMES_FIRST = "msDS-KeyVersionNumber";
const std::string AD_SUPPORTED_ENCTYPES JUVO_NAMES_FIRST = "msDS-SupportedEncryptionTypes";
const std::string AD_KEYWORDS JUVO_NAMES_FIRST = "keywords";
const std::string AD_MANAGED_BY JUVO_NAMES_FIRST = "managedBy";
// The back link of managedBy: the directory fills it in from the other side and does not let it be
// written. To change who manages an object, write managedBy on that object.
const std::string AD_MANAGED_OBJECTS JUVO_NAMES_FIRST = "managedObjects";
const std::string AD_CANONICAL_NAME JUVO_NAMES_FIRST = "canonicalName";
const std::string AD_DISTINGUISHED_NAME JUVO_NAMES_FIRST = "distinguishedName";
// Read from a controller's root entry: a search with an empty base and base scope, which can be
// made before binding. It gives the controller's own domain, while "rootDomainNamingContext" gives
// the root of the forest; in a child domain the two differ.
const std::string AD_DEFAULT_NAMING_CTX JUVO_NAMES_FIRST = "defaultNamingContext";
const std::string AD_LDAP_SERVICE_NAME JUVO_NAMES_FIRST = "ldapServiceName";
const std::string AD_FLAGS JUVO_NAMES_FIRST = "flags";
const std::string AD_DNS_NAME JUVO_NAMES_FIRST = "dNSHostName";
const std::string AD_HOME_DIRECTORY JUVO_NAMES_FIRST = "homeDirectory";
const std::string AD_HOME_DRIVE JUVO_NAMES_FIRST = "homeDrive";
const std::string AD_TRUST_ATTRIBUTES JUVO_NAMES_FIRST = "trustAttributes";
// A number seen from the domain that holds the trust entry: 1 is inbound, 2 outbound and 3 both
// ways. It can be tested as bits, 3 being 1 and 2 together, so comparing with 2 alone would miss
// the two-way trusts.
const std::string AD_TRUST_DIRECTION JUVO_NAMES_FIRST = "trustDirection";
const std::string AD_TRUST_TRUSTFORESTTRUSTINFO JUVO_NAMES_FIRST = "msDS-TrustForestTrustInfo";
// Starts with an underscore, as does the next, and so is not a field to ask the directory for. The
// two hold trust data from RPC by their names, beside the trust attributes read over LDAP.
const std::string MSRPC_TRUST_FLAGS JUVO_NAMES_FIRST = "_msrpcTrustFlags";
const std::string MSRPC_PARENT_INDEX JUVO_NAMES_FIRST = "_msrpcParentIndex";
const std::string AD_TRUST_TYPE JUVO_NAMES_FIRST = "trustType";
// The short name of the other domain on a trust entry. The short name of a domain in the forest is
// "nETBIOSName", found on its cross-reference entry together with "nCName", so the attribute to
// read depends on the kind of entry.
const std::string AD_FLAT_NAME JUVO_NAMES_FIRST = "flatName";
const std::string AD_NC_NAME JUVO_NAMES_FIRST = "nCName";
const std::string AD_NETBIOS_NAME JUVO_NAMES_FIRST = "nETBIOSName";
const std::string AD_POSTAL_ADDRESS JUVO_NAMES_FIRST = "postalAddress";

// ---- Agent attributes: site, join, connector and application-server state, group members, zone,
//      shadow fields, extensions
const std::string VORN_PREFERRED_SITE JUVO_NAMES_FIRST = "_PreferredSite";
// Three site names are kept apart: the preferred one, the one found for the subnet, and "_SITE" at
// the end of this group. A mismatch between them can be seen only because none overwrites another.
const std::string VORN_SUBNET_SITE JUVO_NAMES_FIRST = "_SubnetSite";
const std::string VORN_JOIN_TIME JUVO_NAMES_FIRST = "_JoinTime";
const std::string VORN_CURRENT_DC JUVO_NAMES_FIRST = "_CurrentDC";
const std::string VORN_CURRENT_CONNECTOR JUVO_NAMES_FIRST = "_CurrentConnector";
const std::string VORN_KELVARD_PROCESS_ELAPSE_TIME JUVO_NAMES_FIRST = "_KelvardProcessElapseTime";
const std::string VORN_COMPUTER_UP_TIME JUVO_NAMES_FIRST = "_ComputerUpTime";
// An update time is stored beside the current controller, and another beside the current
// connector. They have separate names, so a change of connector does not make the controller look
// newly chosen.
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
// "_Members" begins this text and also "_MembersOvrd", "_MembersBkup" and even "_MembershipOver".
// Members as distinguished names have an attribute of their own, since a name alone does not say
// which directory entry it came from.
const std::string VORN_GROUP_MEMBERS_DN JUVO_NAMES_FIRST = "_MembersDN";
const std::string VORN_GROUP_MEMBERS_OVRD JUVO_NAMES_FIRST = "_MembersOvrd";
const std::string VORN_GROUP_MEMBERS_BKUP JUVO_NAMES_FIRST = "_MembersBkup";
const std::string VORN_EXPANDED_AD_MEMBERS JUVO_NAMES_FIRST = "_ExpandedADMembers";
const std::string VORN_COMPUTER_MEMBERS JUVO_NAMES_FIRST = "_Computers";
const std::string VORN_MEMBERSHIP_OVR JUVO_NAMES_FIRST = "_MembershipOver";
const std::string VORN_UNIXNAME_OVR JUVO_NAMES_FIRST = "_UnixnameOver";
// Two name attributes are close here: "_OverriddenName" on this line and "_UnixnameOver" above.
// The latter also resembles "_UnixName" but has a small n, so it is not that name with an ending
// added.
const std::string VORN_OVRD_NAME JUVO_NAMES_FIRST = "_OverriddenName";
const std::string VORN_OVRD_ID JUVO_NAMES_FIRST = "_OverriddenId";
const std::string VORN_SUB_GROUPS JUVO_NAMES_FIRST = "_SubGroups";
const std::string VORN_DICTIONARY_SUM JUVO_NAMES_FIRST = "_attributeSum";
const std::string VORN_REQUIRED JUVO_NAMES_FIRST = "_Required";
const std::string VORN_MANAGED_BY JUVO_NAMES_FIRST = "_ManagedBy";
// Tells that subgroups were not fully expanded, by its text. Without such a mark an incomplete
// member list would look like a complete one, and members that were merely not reached would seem
// to have left the group.
const std::string VORN_SUBGRP_INCOMPLETELY_EXPANDED JUVO_NAMES_FIRST =
    "_SubGroupsIncompletelyExpanded";
const std::string VORN_ZONE_GUID JUVO_NAMES_FIRST = "_ZoneGuid";
// The capital N sets this text apart from "_nisDomain", VORN_NISDOMAIN. A misplaced shift key
// yields the other attribute without any error.
const std::string VORN_ZONE_SFU JUVO_NAMES_FIRST = "_NisDomain";
const std::string VORN_ZONE_SCHEMA JUVO_NAMES_FIRST = "_Schema";
const std::string VORN_ZONE_DESCRIPTION JUVO_NAMES_FIRST = "_Description";
const std::string VORN_ZONE_PWSYNC JUVO_NAMES_FIRST = "_ZonePwSync";
const std::string VORN_ZONE_BASE JUVO_NAMES_FIRST = "_zoneBase";
const std::string VORN_ALT_DOMAINS JUVO_NAMES_FIRST = "_alternateDomains";
const std::string VORN_OBJ_EXTENDED JUVO_NAMES_FIRST = "_ObjectExtended";
// Continues "_ObjectExtended" with "Last", so a match on leading text would confuse the two.
const std::string VORN_OBJ_EXTENDED_LAST JUVO_NAMES_FIRST = "_ObjectExtendedLast";
const std::string VORN_PARENT_LINK JUVO_NAMES_FIRST = "_ParentLink";
const std::string VORN_UPN JUVO_NAMES_FIRST = "_Upn";
const std::string VORN_IS_FOREIGN JUVO_NAMES_FIRST = "_Foreign";
const std::string VORN_USERPASSWORD JUVO_NAMES_FIRST = "_userPassword";
// The shadow field of this name counts days since the start of 1970, as in RFC 2307, while
// pwdLastSet counts units of 100 nanoseconds since 1601. A conversion divides by 864,000,000,000
// and subtracts the 134,774 days between the two starting points.
const std::string VORN_SHADOW_LASTCHANGE JUVO_NAMES_FIRST = "_shadowLastChange";
const std::string VORN_SHADOW_MIN JUVO_NAMES_FIRST = "_shadowMin";
const std::string VORN_SHADOW_MAX JUVO_NAMES_FIRST = "_shadowMax";
const std::string VORN_SHADOW_WARNING JUVO_NAMES_FIRST = "_shadowWarning";
// In a shadow record this is a number of days after the password's expiry, whereas the expire
// field below is a date for the account, in days since 1970. One is a length of time and the other
// a point in time, though both are small whole numbers.
const std::string VORN_SHADOW_INACTIVE JUVO_NAMES_FIRST = "_shadowInactive";
const std::string VORN_SHADOW_EXPIRE JUVO_NAMES_FIRST = "_shadowExpire";
const std::string VORN_SHADOW_FLAG JUVO_NAMES_FIRST = "_shadowFlag";
const std::string VORN_EXT_FILTER JUVO_NAMES_FIRST = "_ExtensionsFilter";
const std::string VORN_EXT_APPLIED JUVO_NAMES_FIRST = "_ExtensionsApplied";
const std::string VORN_SID JUVO_NAMES_FIRST = "_SID";
const std::string VORN_SITE JUVO_NAMES_FIRST = "_SITE";

// ---- Directory attributes, RFC 2307 attributes and object classes
const std::string AD_USER_ACCNT_CONTROL JUVO_NAMES_FIRST = "userAccountControl";
// The ordinary userAccountControl does not reliably show whether an account is locked out or its
// password has expired. The computed attribute supplies those bits, 0x10 and 0x800000. It is
// constructed, so it must be requested by name and cannot serve in a filter.
const std::string AD_USER_ACCNT_CTRL_COMPUTED JUVO_NAMES_FIRST =
    "msDS-User-Account-Control-Computed";
const std::string AD_DISPLAY_NAME JUVO_NAMES_FIRST = "displayName";
const std::string AD_NAME JUVO_NAMES_FIRST = "name";
const std::string AD_GIVEN_NAME JUVO_NAMES_FIRST = "givenName";
const std::string AD_SN JUVO_NAMES_FIRST = "sn";
const std::string AD_CN JUVO_NAMES_FIRST = "cn";
const std::string AD_OU JUVO_NAMES_FIRST = "ou";
// The back link of member. It lists direct groups only, without the primary group and without
// groups that contain these groups, so it is no full list of a user's memberships.
const std::string AD_MEMBEROF JUVO_NAMES_FIRST = "memberOf";
// Kept by each domain controller for itself and not replicated. The true last logon is the latest
// value over all controllers; a single one may show an old time or none. The logon count behaves
// in the same way.
const std::string AD_LAST_LOGON JUVO_NAMES_FIRST = "lastLogon";
const std::string AD_LOGON_COUNT JUVO_NAMES_FIRST = "logonCount";
// A value other than 0 does not prove that the account is locked now, since the lockout may have
// run out after the lockout duration. The time has to be compared with the duration in force.
const std::string AD_LOCKOUT_TIME JUVO_NAMES_FIRST = "lockoutTime";
// 21 bytes with one bit for each hour of the week, 7 times 24 being 168 bits, counted in UTC. If
// the attribute is absent, logon is permitted at any hour.
const std::string AD_LOGON_HOURS JUVO_NAMES_FIRST = "logonHours";
const std::string AD_BADPW_TIME JUVO_NAMES_FIRST = "badPasswordTime";
const std::string AD_BADPW_COUNT JUVO_NAMES_FIRST = "badPwdCount";
const std::string AD_WHEN_CREATED JUVO_NAMES_FIRST = "whenCreated";
const std::string AD_WHEN_CHANGED JUVO_NAMES_FIRST = "whenChanged";
const std::string AD_USN_CREATED JUVO_NAMES_FIRST = "uSNCreated";
// Changes with each modification of the object on the controller that is asked, and each
// controller has numbers of its own. That makes it good for detecting a change on one server and
// useless for comparing two.
const std::string AD_USN_CHANGED JUVO_NAMES_FIRST = "uSNChanged";
const std::string AD_MODIFY_TIME JUVO_NAMES_FIRST = "modifyTimeStamp";
// Returned only by a search whose base is the object itself, as binary SIDs that include nested
// groups. The second attribute below is limited to global and universal groups and therefore
// leaves out domain local ones.
const std::string AD_TOKEN_GROUPS JUVO_NAMES_FIRST = "tokenGroups";
const std::string AD_TOKEN_GROUPS_GAU JUVO_NAMES_FIRST = "tokenGroupsGlobalAndUniversal";
const std::string AD_ALT_UPN JUVO_NAMES_FIRST = "uPNSuffixes";
// Computed for a user: the distinguished name of the password settings that apply. If no such
// settings apply, the attribute is absent and the domain's own policy holds, so absence is an
// ordinary result and not an error.
const std::string AD_RESULTANT_PSO JUVO_NAMES_FIRST = "msDS-ResultantPSO";
const std::string AD_PASSWORD_EXPIRY JUVO_NAMES_FIRST = "msDS-UserPasswordExpiryTimeComputed";
// The duration is stored as a negative number of 100-nanosecond units, as the minimum age and the
// lockout duration are. One day is -864,000,000,000, so code that expects a positive length has to
// change the sign.
const std::string AD_PSO_MAX_PW_AGE JUVO_NAMES_FIRST = "msDS-MaximumPasswordAge";
const std::string AD_PSO_MIN_PW_AGE JUVO_NAMES_FIRST = "msDS-MinimumPasswordAge";
const std::string AD_PSO_BADCOUNT JUVO_NAMES_FIRST = "msDS-LockoutThreshold";
const std::string AD_PSO_DURATION JUVO_NAMES_FIRST = "msDS-LockoutDuration";
const std::string AD_R2_USERNAME JUVO_NAMES_FIRST = "uid";
const std::string AD_R2_UID JUVO_NAMES_FIRST = "uidNumber";
const std::string AD_R2_GID JUVO_NAMES_FIRST = "gidNumber";
const std::string AD_R2_SHELL JUVO_NAMES_FIRST = "loginShell";
// Not "homeDirectory", the name in RFC 2307, because Active Directory already uses that one for
// the Windows home folder, AD_HOME_DIRECTORY above. Using the wrong constant gives a network path
// where a Unix path is expected.
const std::string AD_R2_HOMEDIR JUVO_NAMES_FIRST = "unixHomeDirectory";
// The values are login names, not distinguished names as in "member". Renaming a user does not
// update them, since the directory treats them as plain text.
const std::string AD_R2_GROUP_MEMBERS JUVO_NAMES_FIRST = "memberUid";
const std::string AD_R2_PASSWORD JUVO_NAMES_FIRST = "unixUserPassword";
const std::string AD_R2_GECOS JUVO_NAMES_FIRST = "gecos";
const std::string AD_ALT_PWSYNC_PWHASH JUVO_NAMES_FIRST = "altSecurityIdentities";
// Ends in a colon because it is the beginning of a value, not an attribute name. Values in
// altSecurityIdentities, the attribute above, carry the kind of identity before a colon, followed
// by the principal.
const std::string AD_MIT_USER JUVO_NAMES_FIRST = "kerberos:";
const std::string AD_OC_TOP JUVO_NAMES_FIRST = "top";
const std::string AD_OC_PERSON JUVO_NAMES_FIRST = "person";
const std::string AD_OC_ORG_PERSON JUVO_NAMES_FIRST = "organizationalPerson";
const std::string AD_OC_USER JUVO_NAMES_FIRST = "user";
// The computer class derives from user, so every computer also has the object class user. Code
// that tests for user first will take computers for people; the more special class has to be
// tested first.
const std::string AD_OC_COMPUTER JUVO_NAMES_FIRST = "computer";
// Without a control that limits the parts requested, the directory includes the audit part, which
// ordinary accounts may not read, and then returns nothing. A missing value can therefore mean a
// missing right and not an empty descriptor.
const std::string AD_NT_SECDESC JUVO_NAMES_FIRST = "nTSecurityDescriptor";
const std::string AD_MAIL JUVO_NAMES_FIRST = "mail";
const std::string AD_DEPARTMENT JUVO_NAMES_FIRST = "department";
const std::string AD_MOBILE JUVO_NAMES_FIRST = "mobile";
const std::string AD_TITLE JUVO_NAMES_FIRST = "title";
const std::string AD_TELEPHONE_NUMBER JUVO_NAMES_FIRST = "telephoneNumber";

// ---- Well-known container, schema and extended-right GUIDs
const std::string AD_GUID_COMPUTERS_CONTAINER JUVO_NAMES_FIRST = "aa312825768811d1aded00c04fd8d5cd";
// The container GUIDs are 32 hexadecimal digits without dashes. Such GUIDs find a well-known
// container even after it has been moved or renamed, which a fixed name like CN=Users would not
// survive.
const std::string AD_GUID_USERS_CONTAINER JUVO_NAMES_FIRST = "a9d1ca15768811d1aded00c04fd8d5cd";
const std::string AD_GUID_DOMAIN_CONTROLLERS_CONTAINER JUVO_NAMES_FIRST =
    "a361b2ffffd211d1aa4b00c04fd7d83a";
const std::string AD_GUID_SYSTEM_CONTAINER JUVO_NAMES_FIRST = "ab1d30f3768811d1aded00c04fd8d5cd";
const std::string AD_GUID_SD_APPLY_GROUP_POLICY JUVO_NAMES_FIRST =
    "8ffdacedb3ffd111b41d00a0c968f939";
const std::string AD_GUID_SD_SCP_KEYWORDS JUVO_NAMES_FIRST = "937996bfe60dd011a28500aa003049e2";
// Written with dashes, 36 characters, while the GUIDs around it have 32 digits and none. Comparing
// texts across the two forms fails, so each constant has to be used where its own form is
// expected.
const std::string AD_GUID_RESET_PASSWORD JUVO_NAMES_FIRST = "00299570-246d-11d0-a768-00aa006e0529";
const std::string AD_GUID_OSVERSION JUVO_NAMES_FIRST = "2689973e018cd011afda00c04fd930c9";
// Differs from the GUID for the system version above and from AD_GUID_OS below in the second digit
// only: 25, 26 and 27 at the start. Check the whole constant when editing, since one digit selects
// a different attribute.
const std::string AD_GUID_OSSERVICEPACK JUVO_NAMES_FIRST = "2789973e018cd011afda00c04fd930c9";
const std::string AD_GUID_OSHOTFIX JUVO_NAMES_FIRST = "3c1b95bd969cd011afdd00c04fd930c9";
const std::string AD_GUID_OS JUVO_NAMES_FIRST = "2589973e018cd011afda00c04fd930c9";
const std::string AD_GUID_UAC JUVO_NAMES_FIRST = "687a96bfe60dd011a28500aa003049e2";
const std::string AD_GUID_SPN JUVO_NAMES_FIRST = "8847a6f30653d111a9c50000f80367c1";
const std::string AD_GUID_DNS_HOSTNAME JUVO_NAMES_FIRST = "4795e372187bd111adef00c04fd8d5cd";
// Differs from AD_GUID_SD_SCP_KEYWORDS in the first digit only, 5 here against 9 there. In an
// access rule the wrong one would grant a right on another attribute without any error.
const std::string AD_GUID_DISPLAYNAME JUVO_NAMES_FIRST = "537996bfe60dd011a28500aa003049e2";
const std::string AD_GUID_MANAGEDBY JUVO_NAMES_FIRST = "20c19602da40d111a9c00000f80367c1";

// ---- RPC interface identifiers
const std::string AD_GUID_I_NETLOGON JUVO_NAMES_FIRST = "12345678-1234-abcd-ef00-01234567cffb";
// Nearly the same as two of its neighbours. The SAMR identifier below ends in ac where this ends
// in ab, and the NETLOGON one above begins 12345678 where this begins 12345778. A bind with the
// wrong identifier reaches another interface, whose calls have other numbers and arguments.
const std::string AD_GUID_I_LSARPC JUVO_NAMES_FIRST = "12345778-1234-abcd-ef00-0123456789ab";
const std::string AD_GUID_I_DSSETUP JUVO_NAMES_FIRST = "3919286a-b10c-11d0-9ba8-00c04fd92ef5";
const std::string AD_GUID_I_SAMR JUVO_NAMES_FIRST = "12345778-1234-abcd-ef00-0123456789ac";
const std::string AD_GUID_I_DRSUAPI JUVO_NAMES_FIRST = "e3514235-4b06-11d1-ab04-00c04fc2dcd2";
// The endpoint mapper's interface. A client without a fixed port asks it first for the port on
// which another interface listens, so it is needed before the other interfaces can be reached over
// TCP.
const std::string AD_GUID_I_EPMP JUVO_NAMES_FIRST = "e1af8308-5d1f-11c9-91a4-08002b14a0fa";
const std::string AD_GUID_I_CERT_PASSAGE JUVO_NAMES_FIRST = "91ae6020-9e3c-11cf-8d7c-00aa00c091be";

// ---- Certificate enrolment rights
const std::string AD_GUID_AUTOENROLL_ALLOW JUVO_NAMES_FIRST =
    "a05b8cc2-17bc-4802-a710-e7c15ab866a2";
// Enrolment and automatic enrolment are separate rights on a certificate template. Automatic
// enrolment needs this ordinary right too, so a check for the other one alone is not enough.
const std::string AD_GUID_ENROLL_ALLOW JUVO_NAMES_FIRST = "0e10c968-78fb-11d2-90d4-00c04f79dc55";

// ---- Cloud attributes
const std::string VORN_CLOUD_URL JUVO_NAMES_FIRST = "_cloudURL";
const std::string VORN_CLOUD_CONNECTOR_PORT JUVO_NAMES_FIRST = "_cloudConnectorPort";
// The port and the site are those of the connector, while the IWA entries below have their own
// host name and two ports. The connector port is not a default for those by anything shown in this
// table.
const std::string VORN_CLOUD_CONNECTOR_SITE JUVO_NAMES_FIRST = "_cloudConnectorSite";
const std::string VORN_CLOUD_TENANT_ID JUVO_NAMES_FIRST = "_cloudTenantID";
const std::string VORN_CLOUD_PROXY_FQDN JUVO_NAMES_FIRST = "_cloudProxyFQDN";
const std::string VORN_CLOUD_PROXY_SCP JUVO_NAMES_FIRST = "_cloudProxySCP";
const std::string VORN_ZONE_CLOUD_URL JUVO_NAMES_FIRST = "_zoneCloudURL";
// Address and tenant exist twice, once for the machine in "_cloudURL" and "_cloudTenantID" and
// once for the zone here. The two places can disagree, so code has to choose a pair and not mix an
// address from one with a tenant from the other.
const std::string VORN_ZONE_TENANT_ID JUVO_NAMES_FIRST = "_zoneTenantID";
const std::string VORN_CLOUD_WEB_PROXY JUVO_NAMES_FIRST = "_cloudWebProxy";
// Continues the text of the proxy attribute with "Enabled". An address can thus be stored while
// the proxy is switched off, and the presence of an address does not show that it is in use.
const std::string VORN_CLOUD_WEB_PROXYENABLED JUVO_NAMES_FIRST = "_cloudWebProxyEnabled";
const std::string VORN_CLOUD_CONNECTOR_IWA_ENABLED JUVO_NAMES_FIRST = "_cloudIWAEnabled";
const std::string VORN_CLOUD_CONNECTOR_IWA_HOSTNAME JUVO_NAMES_FIRST = "_cloudIWAHostname";
const std::string VORN_CLOUD_CONNECTOR_IWA_USEHTTPS JUVO_NAMES_FIRST = "_cloudIWAUseHttps";
// The plain and the secure port are both stored, and a further attribute says whether HTTPS is
// used. When that flag changes, the port has to be taken from the other attribute too.
const std::string VORN_CLOUD_CONNECTOR_IWA_HTTP_PORT JUVO_NAMES_FIRST = "_cloudIWAHttpPort";
const std::string VORN_CLOUD_CONNECTOR_IWA_HTTPS_PORT JUVO_NAMES_FIRST = "_cloudIWAHttpsPort";

// ---- Agent attributes: password ages, hashes and tickets, group SID lists, PAC data, DC and
//      domain state, password settings, NIS map entries
const std::string AD_PWCHG_WARN JUVO_NAMES_FIRST = "_pwdChangeWarn";
// The constants here say AD_, but the texts start with an underscore, so they are not names to
// request. The directory's own domain-wide settings are minPwdAge and maxPwdAge without it; the
// leading character alone tells a stored value from the directory's.
const std::string AD_PWCHG_MIN JUVO_NAMES_FIRST = "_minPwdAge";
const std::string AD_PWCHG_MAX JUVO_NAMES_FIRST = "_maxPwdAge";
const std::string AD_PWCHG_MAX_DISPLAY JUVO_NAMES_FIRST = "_maxPwdAgeDisplay";
// Spelled with a small o, "_DSobjectType", unlike the enumeration DSObjectType. A text typed after
// the enumeration's name would not match.
const std::string VORN_OBJ_TYPE JUVO_NAMES_FIRST = "_DSobjectType";
const std::string VORN_PASSWD_HASH JUVO_NAMES_FIRST = "_passwordHash";
const std::string VORN_PASSWD_SALT JUVO_NAMES_FIRST = "_passwordSalt";
const std::string VORN_USER_SERVICE_TICKET JUVO_NAMES_FIRST = "_userServiceTicket";
const std::string VORN_USER_SERVICE_TICKET_USN JUVO_NAMES_FIRST = "_ticketUsn";
// A second salt beside "_passwordSalt". Keys or hashes made with one salt cannot be checked with
// the other, so each has to be stored and read with the data it belongs to.
const std::string VORN_USER_SALT JUVO_NAMES_FIRST = "_userSalt";
const std::string VORN_HASH_TIME JUVO_NAMES_FIRST = "_hashTimestamp";
const std::string VORN_GROUPS JUVO_NAMES_FIRST = "_groupSidList";
// "_groupSidList" begins this text and those ending in PACFromUser and Pkinit. The sources are
// kept under separate names, so a list from one ticket does not replace a list obtained in another
// way.
const std::string VORN_GROUPS_PAC JUVO_NAMES_FIRST = "_groupSidListPAC";
const std::string VORN_GROUPS_PAC_FROM_USER JUVO_NAMES_FIRST = "_groupSidListPACFromUser";
// The expiry that belongs to the list in "_groupSidListPACFromUser", although its text does not
// begin with that name. The Pkinit list does have its expiry under its own name with ExpireTime
// added, so the two cannot be derived by one rule.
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
// Group names and gids are two attributes, as are the required ones below. Nothing in the names
// promises the same order or number of values, so do not pair them by position without checking
// how they are filled.
const std::string VORN_UNIX_GIDS JUVO_NAMES_FIRST = "_unixGIDs";
const std::string VORN_REQUIRED_GIDS JUVO_NAMES_FIRST = "_requiredGIDs";
const std::string VORN_REQUIRED_GROUPS JUVO_NAMES_FIRST = "_requiredGroups";
const std::string VORN_FAILED_AUTH_COUNT JUVO_NAMES_FIRST = "_failedAuthCount";
// Separate from the directory's "lockoutTime". The agent's own count and time can thus describe
// failures that the domain controllers have not seen, for instance while the machine is offline.
const std::string VORN_LOCKOUT_TIME JUVO_NAMES_FIRST = "_lockOutTime";
const std::string VORN_UPDATE_MEMBERSHIP_NEEDED JUVO_NAMES_FIRST = "_updateMembershipNeeded";
// Records that membership has been obtained, apart from the membership itself. An empty list
// together with this mark means no groups, and without it the list is simply not known.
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
// A last response and a last sniff are kept under separate names. A controller can be asked
// without answering, so the later of the two need not show that it was reachable.
const std::string VORN_DC_LAST_RESPONSE_TIME JUVO_NAMES_FIRST = "_dcLastResponseTime";
const std::string VORN_DC_LAST_SNIFF JUVO_NAMES_FIRST = "_dcLastSniff";
const std::string VORN_DC_TYPE JUVO_NAMES_FIRST = "_dcType";
const std::string VORN_DC_FLAGS JUVO_NAMES_FIRST = "_dcFlags";
const std::string VORN_DC_NBDOMAIN_NAME JUVO_NAMES_FIRST = "_dcNBDomainName";
const std::string VORN_DC_SITE JUVO_NAMES_FIRST = "_dcSite";
// The controller's own site and the closest site are different: the second is the site that the
// answer gives for the client. If they differ, the controller is not in the client's best site.
const std::string VORN_DC_CLOSEST_SITE JUVO_NAMES_FIRST = "_dcClosestSite";
const std::string VORN_DC_VERSION JUVO_NAMES_FIRST = "_dcVersion";
// A third set of names for password ages, "_PwageMax" and "_PwageMin", beside "_maxPwdAge" and the
// directory's "msDS-MaximumPasswordAge". These go with the password settings object that applies
// to a user, the others with the domain.
const std::string VORN_PSO_MAX_PW_AGE JUVO_NAMES_FIRST = "_PwageMax";
const std::string VORN_PSO_MIN_PW_AGE JUVO_NAMES_FIRST = "_PwageMin";
const std::string VORN_PSO_BADCOUNT JUVO_NAMES_FIRST = "_LockoutCount";
const std::string VORN_PSO_DURATION JUVO_NAMES_FIRST = "_lockoutDuration";
const std::string VORN_NETGROUP_NAME JUVO_NAMES_FIRST = "_ngrName";
const std::string VORN_NETGROUP_MEMBER_GROUPS JUVO_NAMES_FIRST = "_ngrMemberGroups";
// A netgroup is made of triples of host, user and domain, in which an empty field matches anything
// and a dash matches nothing. Direct triples, member netgroups and all triples have separate
// names, because netgroups can contain each other and the full set comes only from expanding them.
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
// Address and name are both stored, since the ethers map is searched in both directions. Addresses
// may be written with or without leading zeros, 0:1 or 00:01, so they need one form before they
// are compared as text.
const std::string VORN_ETHER_ADDR JUVO_NAMES_FIRST = "_etherAddr";
const std::string VORN_ETHER_NAME JUVO_NAMES_FIRST = "_etherName";
const std::string VORN_ALIAS_NAME JUVO_NAMES_FIRST = "_aliasName";
const std::string VORN_ALIAS_MEMBERS JUVO_NAMES_FIRST = "_aliasMembers";
const std::string VORN_SERVICE_NAME JUVO_NAMES_FIRST = "_serviceName";
const std::string VORN_SERVICE_PORT JUVO_NAMES_FIRST = "_servicePort";
// The protocol belongs to the identity of a service: domain uses port 53 with tcp and again with
// udp. A lookup by port or by name alone can match two entries.
const std::string VORN_SERVICE_PROTO JUVO_NAMES_FIRST = "_serviceProto";
const std::string VORN_SERVICE_ALIASES JUVO_NAMES_FIRST = "_serviceAliases";
const std::string VORN_AUUSER_NAME JUVO_NAMES_FIRST = "_auUserName";
// The always and never flags are separate fields of the Solaris audit_user map, in this order
// after the name. A class in the second is left out of auditing even if it is in the first or in
// the system's default.
const std::string VORN_AUUSER_ALWAYS JUVO_NAMES_FIRST = "_auUserAlways";
const std::string VORN_AUUSER_NEVER JUVO_NAMES_FIRST = "_auUserNever";
const std::string VORN_PROF_ATTR_NAME JUVO_NAMES_FIRST = "_profAttrName";
// The five profile names follow the fields of the Solaris prof_attr map in order: name, two
// reserved fields, description and attributes. The reserved ones are normally empty, but they must
// keep their places or the later fields would shift.
const std::string VORN_PROF_ATTR_RES1 JUVO_NAMES_FIRST = "_profAttrRes1";
const std::string VORN_PROF_ATTR_RES2 JUVO_NAMES_FIRST = "_profAttrRes2";
const std::string VORN_PROF_ATTR_DESC JUVO_NAMES_FIRST = "_profAttrDesc";
const std::string VORN_PROF_ATTR_ATTR JUVO_NAMES_FIRST = "_profAttrAttr";
const std::string VORN_EXEC_ATTR_NAME JUVO_NAMES_FIRST = "_execAttrName";
// The execution names follow the seven fields of the Solaris exec_attr map, with policy and type
// between name and reserved fields. One profile name can have many entries, so the name alone does
// not identify one.
const std::string VORN_EXEC_ATTR_POLICY JUVO_NAMES_FIRST = "_execAttrPolicy";
const std::string VORN_EXEC_ATTR_TYPE JUVO_NAMES_FIRST = "_execAttrType";
const std::string VORN_EXEC_ATTR_RES1 JUVO_NAMES_FIRST = "_execAttrRes1";
const std::string VORN_EXEC_ATTR_RES2 JUVO_NAMES_FIRST = "_execAttrRes2";
const std::string VORN_EXEC_ATTR_ID JUVO_NAMES_FIRST = "_execAttrId";
const std::string VORN_EXEC_ATTR_ATTR JUVO_NAMES_FIRST = "_execAttrAttr";
const std::string VORN_AUTH_ATTR_NAME JUVO_NAMES_FIRST = "_authAttrName";
const std::string VORN_AUTH_ATTR_RES1 JUVO_NAMES_FIRST = "_authAttrRes1";
const std::string VORN_AUTH_ATTR_RES2 JUVO_NAMES_FIRST = "_authAttrRes2";
// Authorizations have a short and a long description where profiles have one. The six names again
// follow the order of the fields in the map, with the attributes last.
const std::string VORN_AUTH_ATTR_SHORT_DESC JUVO_NAMES_FIRST = "_authAttrShortDesc";
const std::string VORN_AUTH_ATTR_LONG_DESC JUVO_NAMES_FIRST = "_authAttrLongDesc";
const std::string VORN_AUTH_ATTR_ATTR JUVO_NAMES_FIRST = "_authAttrAttr";
const std::string VORN_USER_ATTR_NAME JUVO_NAMES_FIRST = "_userAttrName";
// The user attributes have a qualifier in second place and no description, so a parser written for
// the profile map would put fields under the wrong names.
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
// A project has a number and a name, and both can serve as search keys. The users and groups
// further on are lists within one field, separated by commas in the Solaris project file.
const std::string VORN_PROJECT_PROJID JUVO_NAMES_FIRST = "_projectProjid";
const std::string VORN_PROJECT_COMMENT JUVO_NAMES_FIRST = "_projectComment";
const std::string VORN_PROJECT_USERS JUVO_NAMES_FIRST = "_projectUsers";
const std::string VORN_PROJECT_GROUPS JUVO_NAMES_FIRST = "_projectGroups";
const std::string VORN_PROJECT_ATTR JUVO_NAMES_FIRST = "_projectAttr";
const std::string VORN_NETMASK_NAME JUVO_NAMES_FIRST = "_netmaskName";
const std::string VORN_NETMASK_MASK JUVO_NAMES_FIRST = "_netmaskMask";
// Marks an entry as invalid by its text and is not tied to one map by its name, unlike the names
// around it. Because the mark is part of the record, the entry can stay stored without being
// served.
const std::string VORN_NSSENTRY_INVALID JUVO_NAMES_FIRST = "_nssEntryInvalid";
const std::string VORN_AUTO_KEY JUVO_NAMES_FIRST = "_automountKey";
// Key and information are the two parts of an automount line: what is looked up below the mount
// point, and the options and location. A key that consists of an asterisk applies when no other
// key matches.
const std::string VORN_AUTO_INFO JUVO_NAMES_FIRST = "_automountInfo";
const std::string VORN_AUTO_COMMENT JUVO_NAMES_FIRST = "_automountComment";
// Key and information belong to an entry, the map name to the map that contains it. Equal keys are
// common in different maps, so an entry is identified by both together.
const std::string VORN_AUTO_MAPNAME JUVO_NAMES_FIRST = "_automountMapName";

// ---- Special attributes, markers and prefixes
const std::string AD_DN JUVO_NAMES_FIRST = "_dn";
// Has an underscore in spite of the AD_ in the constant's name, as the distinguished name above
// has. These are details about a record and not attributes that can be requested from the
// directory.
const std::string AD_SERVER JUVO_NAMES_FIRST = "_server";
// A genuine directory attribute, unlike the two constants before it. It holds a number that tells
// users, groups, computers and trust accounts apart, and it is indexed, which makes it suitable
// for a filter.
const std::string GP_SAMACCOUNTTYPE JUVO_NAMES_FIRST = "sAMAccountType";
const std::string VORN_NONEXIST JUVO_NAMES_FIRST = "_negativeResponse";
// The texts with "CN=" look like the first part of a distinguished name, while "_negativeResponse"
// above looks like an attribute. The one can stand in place of an entry's name and the other
// inside a record, so they are not interchangeable though both speak of a negative response.
const std::string VORN_CN_NONEXIST JUVO_NAMES_FIRST = "CN=OLVANTI NEGATIVE RESPONSE";
const std::string VORN_CN_MARKER JUVO_NAMES_FIRST = "CN=OLVANTI MARKER";
const std::string VORN_LOCAL_ACCT_MARKER JUVO_NAMES_FIRST = "CN=OLVANTI LOCAL ACCOUNT";
const std::string VORN_LOCAL_ACCT_INCOMPLETE_RESULT_LIST JUVO_NAMES_FIRST =
    "_LocalAcctIncompleteResultList";
// Has neither the "CN=" of the markers before it nor the underscore of the attributes after it.
// Code that recognises markers by either sign has to treat this one separately.
const std::string VORN_SEARCH_MARKER JUVO_NAMES_FIRST = "SearchMark";
const std::string VORN_MARKER_CATEGORY JUVO_NAMES_FIRST = "_marker";
const std::string VORN_SEARCH_LIST JUVO_NAMES_FIRST = "_searchGuidList";
const std::string VORN_SEARCH_SID_LIST JUVO_NAMES_FIRST = "_searchSidList";
// Continues "_searchSidList" with "Populated". The flag tells a list that was filled and came out
// empty from one that has not been filled yet.
const std::string VORN_SEARCH_SID_LIST_POPULATED JUVO_NAMES_FIRST = "_searchSidListPopulated";
// The path of the schema below the forest root, without the root's own components and without a
// comma at the end. A full category name is built around it: CN=Person, a comma, this text, a
// comma and the root's name such as DC=example,DC=com.
const std::string AD_CATEGORY_SCHEMA JUVO_NAMES_FIRST = "CN=Schema,CN=Configuration";
// Holds "Service-Connection-Point", copied at start-up from a constant defined much earlier in
// this table. Extension objects therefore share their category with other connection points, and a
// search by category alone also finds entries that have nothing to do with the agent.
const std::string VORN_EXT_CATEGORY JUVO_NAMES_FIRST = AD_SCP_CATEGORY;  // always the same text as its source
const std::string VORN_ZONE_CATEGORY JUVO_NAMES_FIRST = "_zone";
const std::string VORN_LAST_PREVAL_USERS JUVO_NAMES_FIRST = "_lastPrevalUsers";
const std::string VORN_COMPUTER_GROUPS JUVO_NAMES_FIRST = "_computerGroupsSidList";
// Two name components joined by a comma, with no comma at the end. It can be used as it stands as
// the beginning of a name, but something appended needs its own comma first.
const std::string VORN_CN_FOREIGN_USER JUVO_NAMES_FIRST = "CN=Foreign User,CN=One Way Trust";
// Ends in a colon and so takes a server's name directly after it, as in "foreignServer:host". Code
// that takes the name out again has to remove exactly this text, including the colon.
const std::string VORN_FOREIGN_SERVER JUVO_NAMES_FIRST = "foreignServer:";
const std::string VORN_IS_FAKEOBJECT JUVO_NAMES_FIRST = "_FakeObject";
// Ends in a comma, so the rest of the name is appended without another one: with DC=example,DC=com
// it gives CN=AutoPrivateGroup,DC=example,DC=com. The markers above have no such comma, so the two
// kinds cannot be joined in the same way.
const std::string PRIVATE_GROUP_CN JUVO_NAMES_FIRST = "CN=AutoPrivateGroup,";
const std::string AD_ADM_DESCRIPTION JUVO_NAMES_FIRST = "adminDescription";

// ---- Authorization-manager attributes
const std::string AZ_ROLE_OPS JUVO_NAMES_FIRST = "msDS-OperationsForAzRole";
const std::string AZ_ROLE_CLASS JUVO_NAMES_FIRST = "msDS-AzRole";
// Lists the members of a role, while operations and tasks have their own attributes beside it.
// What a role permits is the operations named directly together with those reached through its
// tasks.
const std::string AZ_ROLE_MEMBERS JUVO_NAMES_FIRST = "msDS-MembersForAzRole";
const std::string AZ_ROLE_TASKS JUVO_NAMES_FIRST = "msDS-TasksForAzRole";
const std::string AZ_APP_CLASS JUVO_NAMES_FIRST = "msDS-AzApplication";
const std::string AZ_APP_GROUP_QUERY JUVO_NAMES_FIRST = "msDS-AzLDAPQuery";
// Members listed here are excluded from an application group even if they are members by another
// way. Reading the members without this list gives too many.
const std::string AZ_APP_GROUP_NON_MEMBERS JUVO_NAMES_FIRST = "msDS-NonMembers";
const std::string AZ_APP_DATA JUVO_NAMES_FIRST = "msDS-AzApplicationData";
const std::string AZ_APP_NAME JUVO_NAMES_FIRST = "msDS-AzApplicationName";
const std::string AZ_OP_CLASS JUVO_NAMES_FIRST = "msDS-AzOperation";
// Operations are identified by a number within one application, so equal numbers can occur in
// different applications and mean different things.
const std::string AZ_OP_ID JUVO_NAMES_FIRST = "msDS-AzOperationID";
const std::string AZ_SCOPE_CLASS JUVO_NAMES_FIRST = "msDS-AzScope";
const std::string AZ_SCOPE_NAME JUVO_NAMES_FIRST = "msDS-AzScopeName";
const std::string AZ_STORE_CLASS JUVO_NAMES_FIRST = "msDS-AzStore";
const std::string AZ_TASK_CLASS JUVO_NAMES_FIRST = "msDS-AzTask";
// Role definitions are stored as task objects in the authorization store, and this flag is what
// tells the two apart. A search for the task class therefore returns both.
const std::string AZ_TASK_IS_ROLE JUVO_NAMES_FIRST = "msDS-AzTaskIsRoleDefinition";
const std::string AZ_TASK_OPS JUVO_NAMES_FIRST = "msDS-OperationsForAzTask";
// The back link of the attribute above, kept up by the directory itself and not writable. It leads
// from an operation to the tasks that contain it.
const std::string AZ_TASK_OPS_BL JUVO_NAMES_FIRST = "msDS-OperationsForAzTaskBL";
// Tasks can contain tasks, so finding all operations of one means following this attribute
// repeatedly. Remember the tasks already visited, or a loop in the data would not end.
const std::string AZ_TASK_TASKS JUVO_NAMES_FIRST = "msDS-TasksForAzTask";
const std::string AZ_ADMIN_MANAGER_CLASS JUVO_NAMES_FIRST = "msDS-AzAdminManager";

// ---- Directory attributes, filters and key prefixes
const std::string AD_WBEM_PATH JUVO_NAMES_FIRST = "wbemPath";
const std::string AD_WWW_HOME_PAGE JUVO_NAMES_FIRST = "wWWHomePage";
// In LDAP this text in the list of requested attributes means that none are wanted. The answer
// then contains the distinguished names only, which is enough to test for existence or to collect
// names. It has to stand alone, since it is ignored beside other attributes.
const std::string AD_DN_ONLY JUVO_NAMES_FIRST = "1.1";
// Every entry has an object class, so this filter matches each entry in the scope of the search.
// Attribute names ignore case in LDAP, so the small c makes no difference to the server. A
// base-scope search with it reads a single entry.
const std::string AD_ALL_OBJECTS JUVO_NAMES_FIRST = "(objectclass=*)";
// Requesting this attribute from the root entry of a domain controller, usually over UDP, returns
// a binary answer about the controller, such as its domain, site and abilities. It is the usual
// way of testing whether a controller is alive.
const std::string AD_NETLOGON JUVO_NAMES_FIRST = "netlogon";
// Both key prefixes have six characters, from the tilde to the second colon, and differ in the
// three letters between the colons. They keep a SAM name and a UPN of equal text apart, as
// "~:SAM:jo" and "~:UPN:jo". A search key made without one of them matches neither.
const std::string SAM_PREFIX JUVO_NAMES_FIRST = "~:SAM:";
const std::string UPN_PREFIX JUVO_NAMES_FIRST = "~:UPN:";
const std::string ALTGUID_ATTR JUVO_NAMES_FIRST = "altGuid";

// ---- Agent attributes: expiry, shell, hashes, SID lists, CPU statistics
const std::string VORN_OBJECT_EXPIRETIME JUVO_NAMES_FIRST = "_ObjectExpireTime";
// The real shell is stored apart from "_LoginShell", so the value first given can still be found
// when the other one has been replaced.
const std::string VORN_USER_REAL_SHELL JUVO_NAMES_FIRST = "_UserRealShell";
const std::string VORN_ATTRIBUTE_HASH JUVO_NAMES_FIRST = "_AttrHash";
const std::string VORN_OBJ_REFRESHED_FROM_AD JUVO_NAMES_FIRST = "_ObjRefreshedFromAD";
const std::string VORN_UNKNOWN_SIDS JUVO_NAMES_FIRST = "_unknownSidList";
// Continues the name of the list of unknown SIDs with "Temp". With two names a new list can be
// built while the previous one remains readable.
const std::string VORN_UNKNOWN_SIDS_TEMP JUVO_NAMES_FIRST = "_unknownSidListTemp";
// The three statistics names are very general words. They are unambiguous inside a record of their
// own, but "_time" in a user or group record would say nothing about which time is meant.
const std::string VORN_CPUSTAT_TIME JUVO_NAMES_FIRST = "_time";
const std::string VORN_CPUSTAT_USAGE JUVO_NAMES_FIRST = "_usage";
const std::string VORN_CPUSTAT_NCORE JUVO_NAMES_FIRST = "_ncore";

// ---- Map object version markers
const std::string AUTOMOUNT_MAP_VERSION JUVO_NAMES_FIRST = "$VornAutomountMapVersion1";
// Differs from NETGROUP_VERSION2 on the next line in the last digit only, so a comparison that
// stops at "$VornNetgroupVersion" cannot tell the two formats apart. Compare whole texts, and
// treat an unknown number as a format of its own.
const std::string NETGROUP_VERSION JUVO_NAMES_FIRST = "$VornNetgroupVersion1";
const std::string NETGROUP_VERSION2 JUVO_NAMES_FIRST = "$VornNetgroupVersion2";
const std::string PROTOCOL_VERSION JUVO_NAMES_FIRST = "$VornProtocolVersion1";
const std::string RPC_VERSION JUVO_NAMES_FIRST = "$VornRpcVersion1";
const std::string HOST_VERSION JUVO_NAMES_FIRST = "$VornHostVersion1";
const std::string ETHER_VERSION JUVO_NAMES_FIRST = "$VornEtherVersion1";
// The texts for networks, netmasks and netgroups all begin with "$VornNet". Matching on that part
// alone would take the one kind of map for another.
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
// Three markers begin with "$VornAuto" and are easy to confuse: this one, the automaster marker
// below and "$VornAutomountMapVersion1" at the top of the group. The last has Map in the middle
// and so is not this text with an ending.
const std::string AUTOMOUNT_VERSION JUVO_NAMES_FIRST = "$VornAutomountVersion1";
const std::string AUTOMASTER_VERSION JUVO_NAMES_FIRST = "$VornAutomasterVersion1";

// ---- Map object version GUIDs
const std::string NETGROUP_VERSION_GUID JUVO_NAMES_FIRST = "{408ee104-1864-41fa-b346-19fed4092e68}";
// The GUIDs in this group have braces around the dashed form, 38 characters in all, unlike the
// GUIDs earlier in the table. With the braces missing, a text comparison fails although the number
// is the same.
const std::string PROTOCOL_VERSION_GUID JUVO_NAMES_FIRST = "{42d9118f-ed09-4a6a-b2df-083c40b73cfd}";
const std::string RPC_VERSION_GUID JUVO_NAMES_FIRST = "{c059d63d-b957-4935-a220-d4ce9e79e6a7}";
const std::string HOST_VERSION_GUID JUVO_NAMES_FIRST = "{af2f3b64-5ff3-4931-9190-e6ce928b9cdd}";
const std::string ETHER_VERSION_GUID JUVO_NAMES_FIRST = "{635bb5e7-39de-4bf2-92ff-90b1a85304eb}";
const std::string NET_VERSION_GUID JUVO_NAMES_FIRST = "{e5b7cb74-143d-44c2-bee4-b39d17dd099d}";
// Each GUID here except the generic one has a version marker of the same name above. The reverse
// does not hold: the second netgroup version and the automount map marker have no GUID of their
// own in this group.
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
// The only GUID of the group whose name has no matching marker among the version texts. A lookup
// from marker to GUID by name cannot reach it, so code has to choose it explicitly.
const std::string GENERIC_VERSION_GUID JUVO_NAMES_FIRST = "{663f6d9b-6791-4508-9a83-99a9f415ac5c}";

// ---- AIX attribute names
const std::string AUTH1_ATTR JUVO_NAMES_FIRST = "aix.auth1";
const std::string AUTH2_ATTR JUVO_NAMES_FIRST = "aix.auth2";
// These are the names under "aix." that correspond to the underscore attributes further up. On
// AIX, registry says where a user is administered and SYSTEM below says how the user is
// authenticated, so the two may point to different places.
const std::string REGISTRY_ATTR JUVO_NAMES_FIRST = "aix.registry";
// Capitals are part of this name, as AIX itself spells the attribute SYSTEM. Names in its security
// files are case sensitive, so a lower-case copy would not be recognised.
const std::string SYSTEM_ATTR JUVO_NAMES_FIRST = "aix.SYSTEM";
const std::string ACCT_LOCKED_ATTR JUVO_NAMES_FIRST = "aix.account_locked";
const std::string EXPIRES_ATTR JUVO_NAMES_FIRST = "aix.expires";
// AIX counts the maximum and minimum password age in weeks. Windows policy uses days and the
// directory units of 100 nanoseconds, so 26 weeks here correspond to 182 days there.
const std::string MAXAGE_ATTR JUVO_NAMES_FIRST = "aix.maxage";
const std::string MINAGE_ATTR JUVO_NAMES_FIRST = "aix.minage";
const std::string ADMIN_ATTR JUVO_NAMES_FIRST = "aix.admin";
const std::string ADMGROUPS_ATTR JUVO_NAMES_FIRST = "aix.admgroups";
const std::string AUDITCLASSES_ATTR JUVO_NAMES_FIRST = "aix.auditclasses";
const std::string CORE_COMPRESS_ATTR JUVO_NAMES_FIRST = "aix.core_compress";
// The text "aix.core_path" begins the next one, "aix.core_pathname", and "aix.core" begins them
// all. On AIX the first of these switches the use of a path on or off and the second gives the
// directory.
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
// The constant says MINSPECIAL, while the text ends in "minspecialchar", as its underscore twin
// does. Look the setting up by its text.
const std::string MINSPECIAL_ATTR JUVO_NAMES_FIRST = "aix.minspecialchar";
const std::string MINALPHA_ATTR JUVO_NAMES_FIRST = "aix.minalpha";
const std::string MINDIFF_ATTR JUVO_NAMES_FIRST = "aix.mindiff";
const std::string MAXREPEATS_ATTR JUVO_NAMES_FIRST = "aix.maxrepeats";
const std::string MINLEN_ATTR JUVO_NAMES_FIRST = "aix.minlen";
const std::string MINOTHER_ATTR JUVO_NAMES_FIRST = "aix.minother";
// On AIX this is the number of weeks after the maximum age in which a user may still change an
// expired password. It adds to the maximum age: 12 weeks and then 2 leave 14 weeks until an
// administrator has to step in.
const std::string MAXEXPIRED_ATTR_ATTR JUVO_NAMES_FIRST = "aix.maxexpired";
const std::string HISTEXPIRE_ATTR_ATTR JUVO_NAMES_FIRST = "aix.histexpire";
const std::string HISTESIZE_ATTR_ATTR JUVO_NAMES_FIRST = "aix.histsize";
// The constants with CHK belong to texts that are plain AIX attribute names: login, rlogin, telnet
// and su. Their underscore twins do contain the letters chk, as in "_Loginchk", so removing the
// leading part of one text does not give the other.
const std::string LOGINCHK_ATTR JUVO_NAMES_FIRST = "aix.login";
const std::string LOGINTIMES_ATTR JUVO_NAMES_FIRST = "aix.logintimes";
const std::string LOGINRETRIES_ATTR JUVO_NAMES_FIRST = "aix.loginretries";
const std::string PROJECTS_ATTR JUVO_NAMES_FIRST = "aix.projects";
const std::string PWDCHECKS_ATTR JUVO_NAMES_FIRST = "aix.pwdchecks";
// AIX counts the warning time in days, although the ages nearby are in weeks. A warning of 14 is
// two weeks before the change is due and not fourteen.
const std::string PWDWARNTIME_ATTR JUVO_NAMES_FIRST = "aix.pwdwarntime";
const std::string RLOGINCHK_ATTR JUVO_NAMES_FIRST = "aix.rlogin";
const std::string TELNETCHK_ATTR JUVO_NAMES_FIRST = "aix.telnet";
const std::string SUCHK_ATTR JUVO_NAMES_FIRST = "aix.su";
// Names the groups whose members may switch to the account, while "aix.su" above says whether
// switching to it is allowed at all. On AIX an exclamation mark before a group excludes it, so the
// list cannot be split into bare names only.
const std::string SUGROUPS_ATTR JUVO_NAMES_FIRST = "aix.sugroups";
const std::string TPATH_ATTR JUVO_NAMES_FIRST = "aix.tpath";
const std::string TTY_ATTR JUVO_NAMES_FIRST = "aix.ttys";
const std::string UMASK_ATTR JUVO_NAMES_FIRST = "aix.umask";
const std::string EFS_ADMINKS_ACCESS_ATTR JUVO_NAMES_FIRST = "aix.efs_adminks_access";
// The longest departure from the constant's wording in this group: the text is
// "aix.efs_allowksmodechangebyuser", without separators. Its underscore twin is worded differently
// again, so neither can be used to find the other by search.
const std::string EFS_CHANGE_BY_USER_ATTR JUVO_NAMES_FIRST = "aix.efs_allowksmodechangebyuser";
const std::string EFS_FILE_ALGO_ATTR JUVO_NAMES_FIRST = "aix.efs_file_algo";
const std::string EFS_KS_MODE_ATTR JUVO_NAMES_FIRST = "aix.efs_initialks_mode";
const std::string EFS_KS_ACCESS_ATTR JUVO_NAMES_FIRST = "aix.efs_keystore_access";
const std::string EFS_KS_ALGO_ATTR JUVO_NAMES_FIRST = "aix.efs_keystore_algo";
// From here to the clearance names the texts are only a few letters long and differ by single
// letters, such as "aix.minsl" and "aix.mintl". A mistake in one gives another valid attribute, so
// compare with the constant's name letter by letter.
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
// AIX counts limits in different units: file size and core in blocks of 512 bytes, processor time
// in seconds. The value -1 means no limit. A file-size limit of 2097152 is therefore 1 GB, not 2
// MB.
const std::string UFSIZE_ATTR JUVO_NAMES_FIRST = "aix.fsize";
const std::string UCORE_ATTR JUVO_NAMES_FIRST = "aix.core";
const std::string UCPU_ATTR JUVO_NAMES_FIRST = "aix.cpu";
const std::string UDATA_ATTR JUVO_NAMES_FIRST = "aix.data";
const std::string URSS_ATTR JUVO_NAMES_FIRST = "aix.rss";
const std::string USTACK_ATTR JUVO_NAMES_FIRST = "aix.stack";
const std::string UNOFILES_ATTR JUVO_NAMES_FIRST = "aix.nofiles";
// The hard limits repeat the soft names with "_hard" added, so a test on leading text finds both.
// On AIX a hard limit bounds what the soft limit may be raised to by the user.
const std::string UFSIZE_HARD_ATTR JUVO_NAMES_FIRST = "aix.fsize_hard";
const std::string UCORE_HARD_ATTR JUVO_NAMES_FIRST = "aix.core_hard";
const std::string UCPU_HARD_ATTR JUVO_NAMES_FIRST = "aix.cpu_hard";
const std::string UDATA_HARD_ATTR JUVO_NAMES_FIRST = "aix.data_hard";
const std::string URSS_HARD_ATTR JUVO_NAMES_FIRST = "aix.rss_hard";
const std::string USTACK_HARD_ATTR JUVO_NAMES_FIRST = "aix.stack_hard";
const std::string UNOFILES_HARD_ATTR JUVO_NAMES_FIRST = "aix.nofiles_hard";
const std::string UTHREADS_ATTR JUVO_NAMES_FIRST = "aix.threads";
const std::string UNPROC_ATTR JUVO_NAMES_FIRST = "aix.nproc";
// Hard limits for threads and processes stand here after their soft ones and not in the block
// above. A list of hard limits has to be gathered from both places.
const std::string UTHREADS_HARD_ATTR JUVO_NAMES_FIRST = "aix.threads_hard";
const std::string UNPROC_HARD_ATTR JUVO_NAMES_FIRST = "aix.nproc_hard";
// Refers by its text to the limits as a whole, in the singular attribute "aix.limits", in contrast
// to the individual limits above. Its underscore twin is "_Limits".
const std::string ULIMIT_ATTR JUVO_NAMES_FIRST = "aix.limits";
const std::string SYSENV_ATTR JUVO_NAMES_FIRST = "aix.sysenv";
const std::string USRENV_ATTR JUVO_NAMES_FIRST = "aix.usrenv";
const std::string ROLES_ATTR JUVO_NAMES_FIRST = "aix.roles";
// The text is "spassword", not "passwd". No attribute in the underscore group for AIX has this
// name; the agent's password hash has its own attribute elsewhere in the table.
const std::string PASSWD_ATTR JUVO_NAMES_FIRST = "aix.spassword";
const std::string LASTUP_ATTR JUVO_NAMES_FIRST = "aix.lastupdate";
const std::string FLAGS_ATTR JUVO_NAMES_FIRST = "aix.flags";
const std::string LASTTIME_ATTR JUVO_NAMES_FIRST = "aix.time_last_login";
// The constant's leading U stands for unsuccessful, as the text spells out. The constants without
// it concern the last successful login, so mixing them up would report a failed attempt as a
// visit.
const std::string ULASTTIME_ATTR JUVO_NAMES_FIRST = "aix.time_last_unsuccessful_login";
const std::string LASTTTY_ATTR JUVO_NAMES_FIRST = "aix.tty_last_login";
const std::string ULASTTTYATTR JUVO_NAMES_FIRST = "aix.tty_last_unsuccessful_login";
const std::string LASTHOST_ATTR JUVO_NAMES_FIRST = "aix.host_last_login";
const std::string ULASTHOST_ATTR JUVO_NAMES_FIRST = "aix.host_last_unsuccessful_login";
// A running number of failed logins and not a time, unlike the neighbours for time, terminal and
// host. On AIX it is compared with the permitted number of login retries, and a successful login
// sets it back to zero.
const std::string ULOGCNT_ATTR JUVO_NAMES_FIRST = "aix.unsuccessful_login_count";
// On AIX this is an attribute of groups and names the users who may administer the group. Most of
// the names before it belong to users, so it is looked up with a group's name and not a user's.
const std::string ADMS_ATTR JUVO_NAMES_FIRST = "aix.adms";

// ---- Provisioning priority and local group members
const std::string TEVRA_PRIMARYGROUP_PRIORITY JUVO_NAMES_FIRST =
    "provisioning_primarygroup_priority*";
// The same text as AD_GROUP_MEMBERS, "member", but defined on its own. Changing the name used for
// local groups here leaves the directory's attribute as it is, which a copy of the other constant
// would not allow. The comparison of the two texts is still equal, so it cannot tell a local
// record from a directory one.
const std::string LOCAL_GROUP_MEMBERS JUVO_NAMES_FIRST = "member";
