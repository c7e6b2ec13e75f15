"""Checks of the pyfenx module in the system interpreter over the client API
library stand-in. Usage: pyfenx_check.py CASE SCRATCH-DIR; prints "ok"."""
import os
import sys

CASE, SCRATCH = sys.argv[1], sys.argv[2]
RECORD = os.path.join(SCRATCH, "record")
FIXTURES = []


def use_fixture(text):
    # The stand-in reads a fixture again when its path changes.
    FIXTURES.append(os.path.join(SCRATCH, "fixture%d" % len(FIXTURES)))
    with open(FIXTURES[-1], "w") as f:
        f.write(text)
    os.environ["FENX_STANDIN_FIXTURE"] = FIXTURES[-1]
    os.environ["FENX_STANDIN_RECORD"] = RECORD
    if os.path.exists(RECORD):
        os.unlink(RECORD)


def record():
    if not os.path.exists(RECORD):
        return []
    with open(RECORD) as f:
        return f.read().splitlines()


def calls():
    return [l for l in record() if l.startswith("zav")]


def outstanding():
    held = {}
    for l in record():
        kind, _, what = l.partition(" ")
        if kind in ("give", "free") and not what.startswith("session"):
            held[what] = held.get(what, 0) + (1 if kind == "give" else -1)
    return sorted(k for k, v in held.items() if v)


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def raises(exc, fn, *args):
    try:
        fn(*args)
    except exc as e:
        return str(e)
    raise AssertionError("%s not raised by %s%r" % (exc.__name__, fn.__name__, args))


use_fixture("")
import pyfenx  # noqa: E402

CONSTANTS = {
    'ZAV_TRUE': 1,
    'ZAV_FALSE': 0,
    'ZAV_CODE_SUCCESS': 0,
    'ZAV_CODE_FAILURE': 1,
    'ZAV_CODE_NOMEM': 2,
    'ZAV_CODE_BAD_OPTION': 3,
    'ZAV_CODE_BAD_PARAM': 4,
    'ZAV_CODE_BAD_SESSION': 5,
    'ZAV_CODE_LUMO_FAILED': 6,
    'ZAV_CODE_NO_MORE': 7,
    'ZAV_CODE_NO_SUCH_ATTR': 8,
    'ZAV_CODE_NO_SUCH_OBJECT': 9,
    'ZAV_CODE_SERVER_UNREACHABLE': 10,
    'ZAV_CODE_SEARCH_IN_PROGRESS': 11,
    'ZAV_CODE_BAD_VERSION': 12,
    'ZAV_CODE_INVALID_USER': 13,
    'ZAV_CODE_INVALID_PASSWORD': 14,
    'ZAV_CODE_ACCOUNT_LOCKED': 15,
    'ZAV_CODE_PASSWORD_EXPIRED': 16,
    'ZAV_CODE_PASSWORD_POLICY_NOT_MATCHED': 17,
    'ZAV_CODE_PASSWORD_CHANGE_REJECTED': 18,
    'ZAV_CODE_ACCOUNT_EXPIRED': 19,
    'ZAV_CODE_ACCOUNT_DISABLED': 20,
    'ZAV_CODE_WORKSTATION_DENIED': 21,
    'ZAV_CODE_PERMISSION': 22,
    'ZAV_CODE_BAD_PACKET': 23,
    'ZAV_CODE_BAD_DATA': 24,
    'ZAV_CODE_NOT_JOINED': 25,
    'ZAV_CODE_VALUE_NOT_SET': 26,
    'ZAV_CODE_IO_ERROR': 27,
    'ZAV_CODE_SYS_ERROR': 28,
    'ZAV_CODE_NO_SYS_ERROR_INFO': 29,
    'ZAV_CODE_WRONG_DATA_TYPE': 30,
    'ZAV_CODE_MULTI_VALUE': 31,
    'ZAV_CODE_NO_KELVARD': 32,
    'ZAV_CODE_LOGON_FAILURE': 33,
    'ZAV_CODE_NOT_GROUP_MEMBER': 34,
    'ZAV_CODE_FOREIGN_DOMAIN': 35,
    'ZAV_CODE_NOT_FOUND': 36,
    'ZAV_CODE_EXISTS': 37,
    'ZAV_CODE_TRUST_ERROR': 38,
    'ZAV_CODE_ACCOUNT_LOGON_HOURS': 39,
    'ZAV_CODE_ACCOUNT_WORKSTATION': 40,
    'ZAV_TRY_AGAIN': 41,
    'ZAV_CODE_NO_DNS': 42,
    'ZAV_CODE_BAD_COMPUTER_OBJECT': 43,
    'ZAV_CODE_ACCOUNT_RESTRICTION': 44,
    'ZAV_CODE_ALREADY_JOINED': 45,
    'ZAV_CODE_CLIENT_DISCONNECTED': 46,
    'ZAV_CODE_GROUP_POLICY_NOT_FOUND': 47,
    'ZAV_CODE_INVALID_CONTAINER': 48,
    'ZAV_CODE_NAME_MATCHES_DC': 49,
    'ZAV_CODE_NETWORK_ERROR': 50,
    'ZAV_CODE_OUT_BOUND_TRUST': 51,
    'ZAV_CODE_PROCESS_AUTHENTICATION': 52,
    'ZAV_CODE_UNKNOWN': 53,
    'ZAV_CODE_ZONE_ACCESS_PERMISSION': 54,
    'ZAV_CODE_IN_ANOTHER_DOMAIN': 55,
    'ZAV_CODE_FIPS_NONCOMPLIANT': 56,
    'ZAV_CODE_BLOCKED': 57,
    'ZAV_CODE_REENTERED': 58,
    'ZAV_CODE_PASSWORD_DID_CHANGE': 59,
    'ZAV_ERR_SYS_NONE': 0,
    'ZAV_ERR_SYS_KERBEROS': 1,
    'ZAV_ERR_SYS_LDAP': 2,
    'ZAV_ERR_SYS_NTSTATUS': 3,
    'ZAV_ERR_SYS_BASE': 4,
    'ZAV_ERR_SYS_AZMAN': 5,
    'ZAV_ERR_SYS_DNS': 6,
    'ZAV_ERR_SYS_NETWORK': 7,
    'ZAV_ERR_SYS_GP': 8,
    'ZAV_ERR_SYS_FIPS': 9,
    'ZAV_ERR_SYS_EOL': 10,
    'ZAV_OPT_UNIX_ONLY': 1,
    'ZAV_OPT_CHECK_AD_FIRST': 2,
    'ZAV_OPT_GROUP_MEMBERSHIP': 4,
    'ZAV_OPT_UNIX_NAME': 8,
    'ZAV_OPT_WINDOWS_NAME': 16,
    'ZAV_OPT_APPLY_OVERRIDES': 32,
    'ZAV_OPT_ZONE_SEARCH': 64,
    'ZAV_OPT_AUTO_RECONNECT': 128,
    'ZAV_OPT_AUTH_VALIDATE_ACCOUNT': 256,
    'ZAV_OPT_CREATE_KRB5_CACHE': 512,
    'ZAV_OPT_NO_CACHE': 1024,
    'ZAV_OPT_REFRESH_MEMBERSHIP': 2048,
    'ZAV_OPT_AUTH_VALIDATE_ACCT_PREFER_CACHE': 4096,
    'ZAV_OPT_LOCATE_ALL_SERVICES': 8192,
    'ZAV_OBJTYPE_USER': 1,
    'ZAV_OBJTYPE_GROUP': 2,
    'ZAV_OBJTYPE_COMPUTER': 3,
    'ZAV_GROUP_NAME_TYPE_UNIX': 0,
    'ZAV_GROUP_NAME_TYPE_WINDOWS': 1,
    'ZAV_GROUP_NAME_TYPE_ANY': 2,
    'ZAV_VALIDATE_ACCT_LOCKOUT': 1,
    'ZAV_VALIDATE_ACCT_DISABLED': 2,
    'ZAV_VALIDATE_ACCT_EXPIRED': 4,
    'ZAV_VALIDATE_PASSWD_EXPIRED': 8,
    'ZAV_VALIDATE_WORKSTATIONS': 16,
    'ZAV_VALIDATE_LOGON_HOURS': 32,
    'ZAV_VALIDATE_ALL': -1,
    'GETDC_FLAGS_GET_ALL': 1,
    'GETDC_FLAGS_WRITABLE': 2,
    'GETDC_FLAGS_NO_LIVE_TEST': 4,
    'GETDC_FLAGS_DONT_READ_CACHE': 8,
    'GETDC_FLAGS_IGNORE_VORU': 16,
    'GETDC_FLAGS_DEEP_SWEEP': 32,
    'GETDC_FLAGS_SPEED_SORT': 64,
    'GETDC_FLAGS_ANY_SITE': 128,
    'ZAV_AD_CATEGORY_GROUP': 'Group',
    'ZAV_AD_CATEGORY_USER': 'Person',
    'ZAV_AD_CATEGORY_COMPUTER': 'Computer',
    'ZAV_AD_CATEGORY_CONTAINER': 'Container',
    'ZAV_AD_CATEGORY_ORGUNIT': 'Organizational-Unit',
    'ZAV_AD_CATEGORY_SCP': 'Service-Connection-Point',
    'ZAV_AD_CATEGORY_CLASS_STORE': 'Class-Store',
    'ZAV_AD_CATEGORY_FSP': 'Foreign-Security-Principal',
    'ZAV_AD_CATEGORY_ANY': '',
}

METHODS = [
    ("GetMajorVersion", "Return the FENX library's major version number."),
    ("GetMinorVersion", "Return the FENX library's minor version number."),
    ("Shutdown", "Do housekeeping in preparaton for exiting a program that is using the FENX library."),
    ("GetZavCodeStr", "Return a string associated with a zavCode."),
    ("GetErrSystemStr", "Return a string that names a subsystem."),
    ("OpenSession", "Create a session with the Virelant daemon."),
    ("SessionOpen", "Create a session with the Virelant daemon."),
    ("SessionClose", "Disconnect from the daemon and free all resources associated with the session."),
    ("SetOption", "Set an option."),
    ("GetOption", "Get an option's current setting."),
    ("SetSessionID", "Set a session-specific ID string."),
    ("IsSessionConnected", "Check whether a session is connected to the server."),
    ("GetSessionCode", "Get the zavCode from the last session transaction."),
    ("LookupObjectByUnixId", "Look up a user or group by Unix ID."),
    ("LookupObjectByName", "Look up a user or group by name."),
    ("LookupObjectBySamUpnName", "Look up a user or group by sAMAccountName or userPrincipleName."),
    ("LookupObjectByGuid", "Look up a user or group by GUID."),
    ("LookupObjectBySid", "Look up a user or group by SID."),
    ("GetDomainRids", "Get the domain map of all of the accessible domains with their coresponding RID information."),
    ("NetworkChange", "Notify kelvard that there was a network change on the system."),
    ("Ping", "Test connection to kelvard."),
    ("GetKerberosName", "Get the kerberos principal name of a user."),
    ("AuthValidateAccount", "Check a user account to see if any logon restrictions currently apply."),
    ("AuthValidatePlainTextUserNonZAV", " Validate a non-ZAV managed user by kelvard."),
    ("AuthValidatePlainTextUser", "Validate a user and password using Kerberos."),
    ("AuthValidateKerberosUser", "Pass-through validation of a user using Kerberos."),
    ("DomainFromDN", "Return the AD Domain name from the distinguished name or canonical name in upper case."),
    ("SystemHealthInfo", "Return information about Virelant's system health."),
    ("GetForestList", "Get the trusted forest information list."),
    ("GetDomainList", "Get the trusted domain information."),
    ("GetDCInfo", "Get Information about a specific DC"),
    ("GetDomainControllers", "Get a list of domain controllers for specific domain."),
    ("GetAuditLevel", "Get audit level of a user."),
]

OBJECTS = (
    "object Person alice S-1-5-21-1-2-3-1001 _UnixName=alice _Uid=1001 _GUID=g-1 _Member=a|b _AuditLevel=2\n"
    "object Group staff S-1-5-21-1-2-3-513 _Gid=513\n"
    "object Person bare -\n"
    "object Domain example.test S-1-5-21-1-2-3 _Name=EXAMPLE\n"
    "object Domain other.test S-1-5-21-4-5-6 _Name=OTHER\n"
    "object Computer dc1 S-1-5-21-1-2-3-1000 _Name=DC1\n"
)


def case_module():
    expect(pyfenx.__doc__ == "A Python interface module to Olvanti Virelant", pyfenx.__doc__)
    found = {n: getattr(pyfenx, n) for n in dir(pyfenx) if n.isupper()}
    expect(len(CONSTANTS) == 117, len(CONSTANTS))
    expect(found == CONSTANTS, sorted(set(found.items()) ^ set(CONSTANTS.items())))
    methods = [(n, getattr(pyfenx, n).__doc__) for n in dir(pyfenx) if callable(getattr(pyfenx, n))]
    expect(sorted(methods) == sorted(METHODS), sorted(set(methods) ^ set(METHODS)))
    expect(len(METHODS) == 33, len(METHODS))


def case_sessions():
    use_fixture(OBJECTS)
    s = pyfenx.OpenSession("ignored")
    expect(isinstance(s, int) and s != 0, s)
    t = pyfenx.SessionOpen(1, 7)
    pyfenx.SetOption(s, pyfenx.ZAV_OPT_UNIX_ONLY, 1)
    expect(pyfenx.GetOption(s, pyfenx.ZAV_OPT_UNIX_ONLY) == 1, "option")
    pyfenx.SessionClose(s)
    pyfenx.SessionClose(t)
    expect(calls()[:4] == ["zavSessionOpen 1 21", "zavSessionOpen 1 7", "zavSetOption 1 1 4", "zavGetOption 1"],
           calls())
    expect(pyfenx.GetMajorVersion() == 1 and pyfenx.GetMinorVersion() == 21, "versions")
    expect(pyfenx.GetZavCodeStr(9) == "ZAV_CODE_NO_SUCH_OBJECT", pyfenx.GetZavCodeStr(9))
    expect(pyfenx.GetErrSystemStr(2) == "LDAP", pyfenx.GetErrSystemStr(2))
    use_fixture("fail zavSessionOpen 32\n")
    expect(raises(ConnectionError, pyfenx.OpenSession) == "ZAV_CODE_NO_KELVARD", "open failure")
    use_fixture("fail zavSetOption 3\n")
    s = pyfenx.OpenSession()
    expect(raises(ValueError, pyfenx.SetOption, s, 1, 1) == "ZAV_CODE_BAD_OPTION", "set option")
    pyfenx.SessionClose(s)


# Every method that takes a session, with arguments that fit the rest.
ON_SESSION = [
    ("SessionClose", ()), ("SetOption", (1, 1)), ("GetOption", (1,)), ("SetSessionID", ("id",)),
    ("IsSessionConnected", ()), ("GetSessionCode", ()), ("LookupObjectByUnixId", (1, 1001)),
    ("LookupObjectByName", ("Person", "alice")), ("LookupObjectBySamUpnName", ("Person", "alice", "Person")),
    ("LookupObjectByGuid", ("g-1",)), ("LookupObjectBySid", ("S-1-5-21-1-2-3-1001",)), ("GetDomainRids", ()),
    ("NetworkChange", ()), ("Ping", ()), ("GetKerberosName", ("alice", 1)), ("AuthValidateAccount", ("alice", 0)),
    ("AuthValidatePlainTextUserNonZAV", ("alice", "pw")), ("AuthValidatePlainTextUser", ("alice", "pw")),
    ("AuthValidateKerberosUser", ("token", 5, "host")), ("SystemHealthInfo", (0,)), ("GetForestList", (0,)),
    ("GetDomainList", (0,)), ("GetDCInfo", ("dc1",)), ("GetDomainControllers", ("example.test", 0)),
    ("GetAuditLevel", ("alice",)),
]


def case_misuse():
    # A session the module did not open, or has closed, raises ValueError in
    # every method that takes one and never reaches the library.
    use_fixture(OBJECTS)
    expect(len(ON_SESSION) == len(METHODS) - 8, len(ON_SESSION))
    other = pyfenx.OpenSession()
    s = pyfenx.OpenSession()
    expect(pyfenx.Ping(s) == 0, "open session")
    pyfenx.SessionClose(s)
    before = len(calls())
    for bad in (s, 12345, 0, -1):
        for name, rest in ON_SESSION:
            text = raises(ValueError, getattr(pyfenx, name), bad, *rest)
            expect(text == "%d is not an open session of pyfenx: never opened, or closed" % bad, (name, text))
    expect(len(calls()) == before, calls()[before:])
    # The session still open is untouched and closes once.
    expect(pyfenx.Ping(other) == 0, "other session")
    pyfenx.SessionClose(other)
    raises(ValueError, pyfenx.SessionClose, other)
    expect(calls().count("zavSessionClose") == 2, calls())


def case_objects():
    use_fixture(OBJECTS)
    s = pyfenx.OpenSession()
    alice = {"_SID": ["S-1-5-21-1-2-3-1001"], "_UnixName": ["alice"], "_Uid": ["1001"], "_GUID": ["g-1"],
             "_Member": ["a", "b"], "_AuditLevel": ["2"]}
    expect(pyfenx.LookupObjectByName(s, "Person", "alice") == alice, pyfenx.LookupObjectByName(s, "Person", "alice"))
    expect(pyfenx.LookupObjectBySid(s, "S-1-5-21-1-2-3-1001") == alice, "by sid")
    expect(pyfenx.LookupObjectByUnixId(s, pyfenx.ZAV_OBJTYPE_USER, 1001) == alice, "by uid")
    expect(pyfenx.LookupObjectByGuid(s, "g-1") == alice, "by guid")
    expect(pyfenx.LookupObjectBySamUpnName(s, "Person", "alice", "Person") == alice, "by sam")
    expect(pyfenx.LookupObjectByName(s, "Person", "bare") == {}, "no attributes")
    expect(pyfenx.GetDCInfo(s, "dc1")["_Name"] == ["DC1"], "dc info")
    text = raises(LookupError, pyfenx.LookupObjectByName, s, "Person", "nobody")
    expect(text == "ZAV_CODE_NO_SUCH_OBJECT", text)
    domains = pyfenx.GetDomainList(s, 0)
    expect([d["_Name"] for d in domains] == [["EXAMPLE"], ["OTHER"]], domains)
    expect(pyfenx.GetForestList(s, 0) is None, "no forest list")
    expect(pyfenx.GetAuditLevel(s, "alice") == 2, "audit level")
    expect(raises(LookupError, pyfenx.GetAuditLevel, s, "staff") == "ZAV_CODE_NOT_FOUND", "audit level failure")
    expect(outstanding() == [], outstanding())


def case_sets():
    use_fixture("rid EXAMPLE 1000\nrid OTHER 2000\ndc dc1.example.test\ndc dc2.example.test\n")
    s = pyfenx.OpenSession()
    expect(pyfenx.GetDomainRids(s) == {"EXAMPLE": "1000"}, pyfenx.GetDomainRids(s))
    expect(pyfenx.GetDomainControllers(s, "example.test", 0) == ["dc1.example.test", "dc2.example.test"], "dcs")
    expect(pyfenx.GetKerberosName(s, "alice", 1) == "alice@EXAMPLE.TEST", "kerberos name")
    expect(pyfenx.DomainFromDN("CN=x,DC=example,DC=test") == "EXAMPLE.TEST", "domain from dn")
    expect(raises(LookupError, pyfenx.DomainFromDN, "CN=x") == "ZAV_CODE_BAD_DATA", "domain from dn failure")
    expect(outstanding() == [], outstanding())
    use_fixture("")
    expect(pyfenx.GetDomainRids(s) is None, "no rid set")
    expect(pyfenx.GetDomainControllers(s, "example.test", 0) is None, "no dc set")


def case_codes():
    use_fixture("health 3 2 49 server down\nfail zavSystemHealthInfo 10\nfail zavPing 32\n"
                "fail zavAuthValidateAccount 15\nfail zavNetworkChange 1\n")
    s = pyfenx.OpenSession()
    health = pyfenx.SystemHealthInfo(s, 1)
    expect(health == {"return_code": 10, "health_code": 3, "error_system": 2, "error_system_code": 49,
                      "error_message": "server down"}, health)
    expect(pyfenx.Ping(s) == 32, "ping code")
    expect(pyfenx.AuthValidateAccount(s, "alice", 0xFFFFFFFF) == 15, "account code")
    expect(pyfenx.AuthValidatePlainTextUser(s, "alice", "pw") == 0, "plain text")
    expect(pyfenx.AuthValidatePlainTextUserNonZAV(s, "alice", "pw") == 0, "non-zav")
    expect(raises(RuntimeError, pyfenx.NetworkChange, s) == "ZAV_CODE_FAILURE", "network change")
    expect(pyfenx.AuthValidateKerberosUser(s, "token", 5, "host") == 0, "kerberos user")
    expect("zavAuthValidateKerberosUser token 5 host null" in calls(), calls())
    expect("zavAuthValidatePlainTextUser alice null" in calls(), calls())
    expect(outstanding() == [], outstanding())
    use_fixture("health 0 0 0\n")
    expect(pyfenx.SystemHealthInfo(s, 0) == {"return_code": 0, "health_code": 0, "error_system": 0,
                                             "error_system_code": 0}, "healthy")


def case_arguments():
    use_fixture(OBJECTS)
    s = pyfenx.OpenSession()
    before = len(calls())
    raises(TypeError, pyfenx.LookupObjectByName, s, 1, "alice")
    raises(TypeError, pyfenx.LookupObjectBySid, s)
    raises(TypeError, pyfenx.GetZavCodeStr, "x")
    raises(TypeError, pyfenx.SessionOpen, 1)
    raises(TypeError, pyfenx.Ping, "1")
    # A token length beyond the token is refused before the library is called.
    text = raises(ValueError, pyfenx.AuthValidateKerberosUser, s, "tok", 4, "host")
    expect(text == "token length exceeds the token", text)
    expect(len(calls()) == before, calls()[before:])
    use_fixture("fail zavGetOption:null 1\n")
    raises(ValueError, pyfenx.GetOption, s, 1)
    use_fixture("fail zavGetOption:short 1\n")
    raises(ValueError, pyfenx.GetOption, s, 1)
    use_fixture("fail zavGetOption 5\n")
    expect(raises(NameError, pyfenx.GetOption, s, 1) == "ZAV_CODE_BAD_SESSION", "get option failure")


globals()["case_" + CASE]()
print("ok")
