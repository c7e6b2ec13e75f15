# The base library's subsystems and their units, and the include edges
# between them that the design allows. juvo/CMakeLists.txt builds one object
# library per subsystem from this list (libjuvo.a and libjuvo.so are made of
# all of them), and the test layering_check fails on any project include
# between units that this file does not allow. The words are explained in
# juvo/units.cmake.
#
# An include from unit A to unit B is allowed when
#   - both are units of one subsystem, or
#   - A's subsystem may include B's subsystem, or B itself (MAY_INCLUDE), or
#   - B is a seam whose FOR names A or A's subsystem, or
#   - the edge A -> B is declared below with its reason (juvo_edge).
# Each of these permissions is needed by some include: layering_check fails
# on a MAY_INCLUDE entry, a seam's user or an edge that none needs, so the
# lists below say which layers each subsystem uses, not which it could.
#
# A new unit is listed under its subsystem before it is built: configuring
# fails on a source or header of juvo/, smb/, ldap-ext/ or krb5-ext/ that no
# unit owns.
#
# Subsystems without units here: the diagnostic program (8) is cli/tolvek/;
# the C deliverables (20 to 22, 24) are targets of their own (lib/zorqfw/,
# lumo2/, nss/, evquill/, idmap/, python/pyfenx/).

# The names table and the shared constants (lumo/names, lumo/constants) are
# read by every layer, the foundation included: its keys are named there. The
# foundation reads its files through the trust rules, the file helpers and
# the settings store of subsystem 2 and asks it for the operating system.
juvo_subsystem(1 "Runtime foundation"
  MAY_INCLUDE
    util/file_util util/secure_open util/secure_ifstream util/setting util/osversion
    lumo/names
  UNITS
    util/error_util
    base/juvoexcept
    util/error_texts
    util/log
    util/logfile
    util/logqueue
    util/mutex
    util/lock
    util/plain_mutex
    util/thread_annotations
    util/thread
    util/runqueue
    util/env
    util/osport
    util/tempdir
    util/cutil
    util/fdholder
    util/outptr
    util/properties
    util/properties_save
    util/netbuf
    util/sid
    util/secdesc
    util/filetime
    util/w2s
    util/strutil
    util/dn
    base/guid
    util/adnames
    util/random_util
    base/osutil
    exports/random)

juvo_subsystem(2 "Files, settings and host facts"
  MAY_INCLUDE 1 lumo/names lumo/constants
  UNITS
    util/path
    util/secure_open
    util/secure_ifstream
    util/file_util
    util/setting
    util/feature
    util/localfiles
    util/cmdexec
    util/syshealth
    util/osversion
    audit_trail/audit_trail_internal
    audit_trail/audit_trail_plugin
    audit_trail/audit_trail_pq_libloader)

juvo_subsystem(3 "Well-known names and the AD object model"
  MAY_INCLUDE 1
  UNITS
    lumo/names
    lumo/constants
    lumo/dsobjecttype
    lumo/adobject
    lumo/adobject_dict)

juvo_subsystem(4 "Network and name resolution"
  MAY_INCLUDE 1 2 3
  UNITS
    util/inet
    util/getip
    util/connectutil
    util/utf8
    util/dnsconfig
    util/dnsutil
    util/dnscache
    util/dnswrap
    util/fbbuf
    util/zavaddrinfo
    base/findsrv
    smb/utils/netaddr
    smb/utils/bsdsockets
    exports/resolver)

# The binding chooses its servers with the DC locator (6) and authenticates
# with the Kerberos context and credential caches (7).
juvo_subsystem(5 "LDAP directory binding"
  MAY_INCLUDE 1 2 3 4 6 7
  UNITS
    base/ldapholders
    base/binding/ldaperror
    base/binding/ldapbind
    base/binding/ldapentry
    base/binding/ldapdn
    base/binding/ldapsearch
    base/binding/ldaprange
    base/binding/pagedsearchdata
    base/binding/udpbinding
    base/netlogonsearch
    base/binding/adbind
    ldap-ext/ldap_ext
    ldap-ext/ldaplog
    ldap-ext/cldap
    ldap-ext/readtimeout
    ldap-ext/filtervalue
    ldap-ext/settings
    ldap-ext/urlrewrite
    ldap-ext/saslopts
    ldap-ext/gssapisasl
    ldap-ext/saslbind)

juvo_subsystem(6 "Domain and DC location"
  MAY_INCLUDE 1 2 3 4 5
  UNITS
    util/netstate
    util/netstate_favorites
    util/netstate_probe
    util/netstate_select
    util/netstate_sniff
    base/siteinfo
    base/adsettime
    ntlm/NtlmDomainMap
    util/trustforesttrustinfo
    base/gcfromconfig)

juvo_subsystem(7 "Kerberos configuration and credential caches"
  MAY_INCLUDE 1 2 3 4 5 6
  UNITS
    base/krb5/kerb_wrap
    base/find_kdc
    base/krb5/krb5conf
    base/krb5/krb5conf_enctypes
    base/krb5/krb5keytab
    base/krb5/krb5cache
    base/krb5/krb5cache_lists
    base/krb5/krb5cache_users
    base/krb5/krb5cacheops
    base/krb5/MemoryCCache
    base/adhelpers
    krb5-ext/context_ext
    krb5-ext/profile_ext
    krb5-ext/trace_ext
    krb5-ext/initcreds
    krb5-ext/tktcreds
    krb5-ext/localaddr
    krb5-ext/sname
    krb5-ext/gss_ext
    krb5-ext/ccache_ext
    krb5-ext/keytab_ext
    krb5-ext/crypto_ext
    krb5-ext/filelock)

# base/adagent declares ADAgent, which the lower layers call up into, and
# holds the agent object; base/adagent_start its start-up and the
# command-line agent, base/adagent_bindings the binding table with its
# ageing, refresh and site choice, base/adagent_tasks the background tasks,
# base/adagent_names the name forms, name parsing and block lists,
# base/adagent_lookups the lookups by SID, GUID, DN, attribute and name,
# base/adagent_computer the host's computer object, base/adagent_domains the
# domain and user-list services (these four are declared in adagent.h).
# base/adagent_domaininfo (the domain map, its trusts and the trusts cache)
# and base/adagent_altupn (the alternate UPN suffixes) build what the DC
# location of 6 describes, but as members of ADAgent over its bindings, its
# Kerberos configuration and the object helpers, which 6 may not include:
# they sit with the agent. base/adagent_groups walks a user's
# group membership and answers the membership test, base/adagent_foreign
# builds the foreign objects of one-way trusts. base/aduser holds the
# user-credential functions (principal names, salts, initial credentials
# with a password, and the account rules); base/adagent_setpwd the password
# set by an administrator. base/adagent_machine holds the machine TGT and its
# Kerberos services, base/adagent_pwdchange the machine password change,
# base/adagent_ccache the user and command-line credential caches,
# base/adagent_delegation the S4U tickets and the prevalidation tickets,
# base/aduserauth the password logon, the saved user keys and the user
# password change, base/aduserauth_pac the Kerberos and NTLM logons and
# the PAC. The agent owns the self-healing bindings of 14 and the object
# caches' flush (under the object helpers' flush mutex), and the command-line
# agent builds its disabled cache over a Berkeley DB key/value store, so it
# includes those units; it reaches the caching binding, the object cache, the
# zone hierarchy, the schemas and the local accounts through their seams.
juvo_subsystem(9 "Agent core and user authentication"
  MAY_INCLUDE 1 2 3 4 5 6 7
    base/binding/adhealingbind util/dbstoreBDB
    base/nocachemode base/objecthelper/objecthelper base/objecthelper/adobjecthelper
    base/objecthelper/markerobjecthelper base/objecthelper/computerobjecthelper daemon/session_data
  UNITS
    base/adagent
    base/adagent_start
    base/adagent_bindings
    base/adagent_tasks
    base/adagent_names
    base/adagent_lookups
    base/adagent_computer
    base/adagent_domains
    base/adagent_altupn
    base/adagent_domaininfo
    base/aduser
    base/adagent_groups
    base/adagent_foreign
    base/adagent_setpwd
    base/adagent_machine
    base/adagent_pwdchange
    base/adagent_ccache
    base/adagent_delegation
    base/aduserauth
    base/aduserauth_pac)

# util/kcrypt is the cipher object with the hash and cipher primitives;
# credapi/protectedcred seals a credential file with the machine keytab's
# keys through it.
juvo_subsystem(10 "Security services"
  MAY_INCLUDE 1 2 3 4 5 7 9
  UNITS
    util/mlock
    util/kcrypt
    util/gsscred
    smb/utils/gsskerberos
    credapi/protectedcred
    smb/utils/ntlmssp
    base/spnego
    base/krb5/pac
    base/cred_store
    base/krb5/canonicalspn
    base/krb5/krb5renew)

# base/objecthelper/zonehier declares the zone hierarchy (its header is the
# lower layers' way up to it), builds the chain and extends objects through
# it, base/objecthelper/zonehieruser decides a user's access
# and expands profile variables. Extending and bulk-loading objects goes
# through the object helpers' root and AD helper, and stores the loaded
# accounts in the object cache.
juvo_subsystem(11 "Zones and authorization roles"
  MAY_INCLUDE 1 2 3 4 5 6 7 9
    base/objecthelper/objecthelper base/objecthelper/adobjecthelper
  UNITS
    base/objecthelper/zonehier
    base/objecthelper/zonehieruser
    base/legacyzonemfa
    util/sqlwrap
    base/qz/sysrights
    base/qz/qzcache
    base/qz/appdata
    base/qz/qzdatareader
    base/qz/samreader
    base/qz/cachereload
    base/qz/samloader
    base/qz/samloader_run)

# base/objecthelper/userobjecthelper is the user helper, whose header is
# also the lower layers' way up to it and hands them the helpers' attribute
# lists; base/objecthelper/objecthelper is the helpers' root. The
# cached-object helper is the base of the GC and AD helpers and is built with
# them. The GUID index keeps its records in the key/value store of 14
# (edges below); the helpers read and write the object cache through its
# seam.
juvo_subsystem(12 "Object helpers, core and users"
  MAY_INCLUDE 1 2 3 4 5 6 7 9 11
  UNITS
    base/objecthelper/userobjecthelper
    base/objecthelper/userprepare
    base/objecthelper/usergroups
    base/objecthelper/extendedattributes
    base/objecthelper/computerobjecthelper
    base/nocachemode
    base/guidindex
    base/objecthelper/objecthelper
    base/objecthelper/cachedobjecthelper
    base/objecthelper/markerobjecthelper
    base/objecthelper/extobjecthelper
    base/objecthelper/containerobjecthelper
    base/objecthelper/adobjecthelper)

# base/objecthelper/groupobjecthelper is the seam of the group, netgroup and
# NIS map helpers. The map helpers derive from the NIS map helper base,
# which sits on the object cache's layer (14).
juvo_subsystem(13 "Object helpers, groups, netgroups and NIS maps"
  MAY_INCLUDE 1 2 3 5 6 9 11 12 base/objecthelper/nismapobjecthelper
  UNITS
    base/objecthelper/groupobjecthelper
    base/objecthelper/netgroupobjecthelper
    base/objecthelper/protocolobjecthelper
    base/objecthelper/rpcobjecthelper
    base/objecthelper/hostobjecthelper
    base/objecthelper/aliasobjecthelper
    base/objecthelper/serviceobjecthelper
    base/objecthelper/etherobjecthelper
    base/objecthelper/netobjecthelper
    base/objecthelper/netmaskobjecthelper
    base/objecthelper/projectobjecthelper
    base/objecthelper/bootparamsobjecthelper
    base/objecthelper/printerobjecthelper
    base/objecthelper/authattrobjecthelper
    base/objecthelper/profattrobjecthelper
    base/objecthelper/userattrobjecthelper
    base/objecthelper/execattrobjecthelper
    base/objecthelper/auuserobjecthelper
    base/objecthelper/automountobjecthelper
    base/objecthelper/automapobjecthelper)

# The key/value store over Berkeley DB keeps the object cache and the GUID
# indexes; the self-healing binding wraps the AD binding of 5. The object
# cache asks the group helper (13) through its seam whether it is filling
# the cache; base/binding/varedarbind is the caching binding (its header
# the lower layers' way up to it) with its background paged-search refresh. The enumeration sessions walk the cache or ask
# the schemas (15) and the local accounts' overrides (17) through their
# seams.
juvo_subsystem(14 "Caching and healing binding"
  MAY_INCLUDE 1 3 5 6 7 9 11 12
  UNITS
    util/dbstoreBDB
    util/dbstore
    base/binding/adhealingbind
    base/cache
    base/objecthelper/nismapobjecthelper
    base/binding/varedarbind
    daemon/session_data)

juvo_subsystem(15 "Schema framework and zone schema"
  MAY_INCLUDE 1 2 3 5 6 9 11 12 13 14
  UNITS
    base/schema/extschema
    base/schema/zavschema)

juvo_subsystem(16 "Derived schemas"
  MAY_INCLUDE 1 2 3 5 6 9 12 13 14 15
  UNITS
    base/schema/autoschema
    base/schema/autoschema_lists
    base/schema/sfuschema
    base/nullschema)

# base/objecthelper/localacctobjecthelper is the seam of the local accounts
# and the NSS override names; base/objecthelper/localaccthandler keeps the
# local account picture and the local passwd, group and shadow files;
# localaccthandler_profiles merges the zone's local profiles into it,
# localaccthandler_reload rebuilds and publishes it, localacctapu writes
# the always-permit-login users list and localacctnotify runs the
# administrator's notification command after a rewrite. util/conf_util
# commits every edit of a host file; util/configfiles (its built-in edits
# in util/configfiles_edit) edits and restores the host's configuration and
# runs the outside scripts.
juvo_subsystem(17 "Local accounts and host configuration"
  MAY_INCLUDE 1 2 3 7 9 11 12 13 14 15
  UNITS
    base/objecthelper/localacctobjecthelper
    base/objecthelper/localaccthandler
    base/objecthelper/localacctnotify
    base/objecthelper/localaccthandler_profiles
    base/objecthelper/localaccthandler_reload
    base/objecthelper/localacctapu
    daemon/override
    daemon/nss_utils
    util/conf_util
    util/configfiles
    util/configfiles_edit)

juvo_subsystem(18 "SMB client"
  MAY_INCLUDE 1 2 4 6 7 10
  UNITS
    smb/utils/netif_fsm
    smb/client/nbt
    smb/client/smbnegotiate
    smb/client/smb2packet
    smb/client/smbexception
    smb/client/smbfh
    smb/client/smbsearchrecord
    smb/client/fileinfo
    smb/client/smbobject
    smb/client/smbpacket
    smb/client/smb1packet
    smb/client/smb3packet
    smb/client/smbserver
    smb/client/smbuser
    smb/client/smbtree
    smb/client/smbfile)

# smb/rpcclient/rpcwrap is the seam of the DCE/RPC services.
juvo_subsystem(19 "DCE/RPC client and Samba interoperation"
  MAY_INCLUDE 1 2 3 4 6 7 9 10 12 18
  UNITS
    smb/rpcclient/rpcwrap
    smb/rpcclient/errmapper
    smb/rpcclient/rpctransport
    smb/rpcclient/rpcclient
    smb/rpcclient/rpcsec
    smb/rpcclient/rpcsecntlm
    smb/rpcclient/hostpwd
    smb/rpcclient/rpcparams
    smb/rpcclient/rpcsecchannel
    smb/rpcclient/rpcseckerberos
    util/libtdbso
    util/samba_interop
    smb/rpcclient/netlogon
    smb/rpcclient/securechannel
    smb/rpcclient/samr
    smb/rpcclient/smbsession)

# The watchdog rests on the foundation and the files of 1 and 2 only (wardle
# links libjuvo.so for them).
juvo_subsystem(23 "NIS watchdog"
  MAY_INCLUDE 1 2
  UNITS
    watchdog/watchdog_state
    watchdog/watchdog)

# Seams: the one header per called subsystem, declaring its own class,
# through which the layers below call up into it, and who calls it. The
# object cache (base/cache) is the seam of 14 beside its caching binding: the
# agent, the role loader and the object helpers keep what they fetched in it.
juvo_seam(base/adagent FOR 5 6 7)
juvo_seam(base/objecthelper/zonehier FOR 5 9)
juvo_seam(base/objecthelper/userobjecthelper FOR util/adnames 7 9 10 11)
juvo_seam(base/binding/varedarbind FOR 5 9 11 12 13)
juvo_seam(base/schema/extschema FOR 5 9 11 12 13 14)
juvo_seam(base/objecthelper/groupobjecthelper FOR 9 11 12 14)
juvo_seam(base/krb5/canonicalspn FOR 9)
juvo_seam(smb/rpcclient/rpcwrap FOR 9)
juvo_seam(base/cache FOR 9 11 12 13)
juvo_seam(base/objecthelper/localacctobjecthelper FOR 9 11 12 14)

# Edges against the subsystem order that the design makes on purpose.
juvo_edge(util/random_util base/krb5/kerb_wrap
  WHY "random bytes come from the Kerberos library's generator, under a KerberosContext")
juvo_edge(base/qz/samloader base/objecthelper/markerobjecthelper
  WHY "the role loader's computer-role search marker takes its GUID from the marker index")
juvo_edge(util/adnames base/binding/ldapbind
  WHY "name forms are looked up through the caller's Binding")
juvo_edge(util/strutil util/mlock
  WHY "the secret string type keeps its bodies in the secret-memory allocator")
juvo_edge(util/w2s util/utf8
  WHY "the text conversion decodes UTF-8 with the resolver's UCS-2 decoder")
juvo_edge(base/adagent_machine util/samba_interop
  WHY "a new machine password is handed to Samba when it shares the machine account")
juvo_edge(base/adagent_pwdchange credapi/protectedcred
  WHY "the HTTP proxy's protected credential is resealed under the new machine key after a change")
juvo_edge(util/netstate_probe base/krb5/kerb_wrap
  WHY "the Kerberos port probe makes a Kerberos context")
juvo_edge(util/netstate_probe smb/client/smbnegotiate
  WHY "the SMB port probe is an SMB negotiate")
juvo_edge(base/adsettime base/krb5/kerb_wrap
  WHY "the clock sync installs the handler by which a Kerberos clock-skew error forces the next sync")
juvo_edge(base/guidindex util/dbstore
  WHY "a GUID index keeps its records in a key/value store file")
juvo_edge(base/guidindex util/dbstoreBDB
  WHY "a GUID index holds its Berkeley DB store by value")
juvo_edge(base/objecthelper/adobjecthelper base/schema/zavschema
  WHY "the index of attribute lists knows the zone schemas' extension lists by their address")
juvo_edge(base/objecthelper/usergroups daemon/session_data
  WHY "a user with many groups is matched against one enumeration of the zone's groups")
juvo_edge(base/binding/adbind base/aduser
  WHY "the Kerberos bind gets a user's initial credentials with the password callback and its data functions")
juvo_edge(base/schema/extschema base/schema/autoschema
  WHY "the schema factory makes the auto zone's schema for its schema name")
juvo_edge(base/aduserauth util/kcrypt
  WHY "the saved user keys are kept encrypted under the process's own cipher")
juvo_edge(base/aduserauth_pac base/krb5/pac
  WHY "the Kerberos and NTLM logons read the user's PAC or validation information")
juvo_edge(base/aduserauth_pac base/spnego
  WHY "a Kerberos logon's token may come wrapped in SPNEGO")
juvo_edge(base/aduserauth_pac util/configfiles
  WHY "storing a PKINIT logon's groups runs the host configuration's PAC hook")
juvo_edge(base/adagent_tasks base/krb5/krb5renew
  WHY "the agent's background task runs the users' credential renewal pass when the joined domain comes back")
juvo_edge(base/adagent base/cred_store
  WHY "the agent makes, owns and hands out the store of transient credentials")
juvo_edge(base/schema/extschema base/schema/sfuschema
  WHY "the schema factory builds the SFU zone schema for the names SFU_3_0 and SFU_3_0V1")
juvo_edge(base/schema/extschema base/nullschema
  WHY "the schema factory builds the null schema for the name NULL")

# Targets built from listed units besides libjuvo: the plain C helpers that
# the C deliverables carry in a build of their own, and the process-wide C
# entry points that only the programs exporting them link (never libjuvo.so).
juvo_target(juvo_c UNITS util/cutil util/secure_open util/tempdir)
juvo_target(juvo_exports UNITS exports/random exports/resolver OUTSIDE_LIBJUVO)
