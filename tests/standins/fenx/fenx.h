/* Stand-in of the directory agent's client API library (libfenx): its
 * constants, types and calls, answered from a small fixture file. */
#ifndef FENX_H_
#define FENX_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZAV_TRUE 1
#define ZAV_FALSE 0

typedef int zavCode;
enum {
  ZAV_CODE_SUCCESS = 0,
  ZAV_CODE_FAILURE = 1,
  ZAV_CODE_NOMEM = 2,
  ZAV_CODE_BAD_OPTION = 3,
  ZAV_CODE_BAD_PARAM = 4,
  ZAV_CODE_BAD_SESSION = 5,
  ZAV_CODE_LUMO_FAILED = 6,
  ZAV_CODE_NO_MORE = 7,
  ZAV_CODE_NO_SUCH_ATTR = 8,
  ZAV_CODE_NO_SUCH_OBJECT = 9,
  ZAV_CODE_SERVER_UNREACHABLE = 10,
  ZAV_CODE_SEARCH_IN_PROGRESS = 11,
  ZAV_CODE_BAD_VERSION = 12,
  ZAV_CODE_INVALID_USER = 13,
  ZAV_CODE_INVALID_PASSWORD = 14,
  ZAV_CODE_ACCOUNT_LOCKED = 15,
  ZAV_CODE_PASSWORD_EXPIRED = 16,
  ZAV_CODE_PASSWORD_POLICY_NOT_MATCHED = 17,
  ZAV_CODE_PASSWORD_CHANGE_REJECTED = 18,
  ZAV_CODE_ACCOUNT_EXPIRED = 19,
  ZAV_CODE_ACCOUNT_DISABLED = 20,
  ZAV_CODE_WORKSTATION_DENIED = 21,
  ZAV_CODE_PERMISSION = 22,
  ZAV_CODE_BAD_PACKET = 23,
  ZAV_CODE_BAD_DATA = 24,
  ZAV_CODE_NOT_JOINED = 25,
  ZAV_CODE_VALUE_NOT_SET = 26,
  ZAV_CODE_IO_ERROR = 27,
  ZAV_CODE_SYS_ERROR = 28,
  ZAV_CODE_NO_SYS_ERROR_INFO = 29,
  ZAV_CODE_WRONG_DATA_TYPE = 30,
  ZAV_CODE_MULTI_VALUE = 31,
  ZAV_CODE_NO_KELVARD = 32,
  ZAV_CODE_LOGON_FAILURE = 33,
  ZAV_CODE_NOT_GROUP_MEMBER = 34,
  ZAV_CODE_FOREIGN_DOMAIN = 35,
  ZAV_CODE_NOT_FOUND = 36,
  ZAV_CODE_EXISTS = 37,
  ZAV_CODE_TRUST_ERROR = 38,
  ZAV_CODE_ACCOUNT_LOGON_HOURS = 39,
  ZAV_CODE_ACCOUNT_WORKSTATION = 40,
  ZAV_TRY_AGAIN = 41,
  ZAV_CODE_NO_DNS = 42,
  ZAV_CODE_BAD_COMPUTER_OBJECT = 43,
  ZAV_CODE_ACCOUNT_RESTRICTION = 44,
  ZAV_CODE_ALREADY_JOINED = 45,
  ZAV_CODE_CLIENT_DISCONNECTED = 46,
  ZAV_CODE_GROUP_POLICY_NOT_FOUND = 47,
  ZAV_CODE_INVALID_CONTAINER = 48,
  ZAV_CODE_NAME_MATCHES_DC = 49,
  ZAV_CODE_NETWORK_ERROR = 50,
  ZAV_CODE_OUT_BOUND_TRUST = 51,
  ZAV_CODE_PROCESS_AUTHENTICATION = 52,
  ZAV_CODE_UNKNOWN = 53,
  ZAV_CODE_ZONE_ACCESS_PERMISSION = 54,
  ZAV_CODE_IN_ANOTHER_DOMAIN = 55,
  ZAV_CODE_FIPS_NONCOMPLIANT = 56,
  ZAV_CODE_BLOCKED = 57,
  ZAV_CODE_REENTERED = 58,
  ZAV_CODE_PASSWORD_DID_CHANGE = 59,
};

typedef int zavErrSystem;
enum {
  ZAV_ERR_SYS_NONE = 0,
  ZAV_ERR_SYS_KERBEROS = 1,
  ZAV_ERR_SYS_LDAP = 2,
  ZAV_ERR_SYS_NTSTATUS = 3,
  ZAV_ERR_SYS_BASE = 4,
  ZAV_ERR_SYS_AZMAN = 5,
  ZAV_ERR_SYS_DNS = 6,
  ZAV_ERR_SYS_NETWORK = 7,
  ZAV_ERR_SYS_GP = 8,
  ZAV_ERR_SYS_FIPS = 9,
  ZAV_ERR_SYS_EOL = 10,
};

/* Options (bit values). */
enum {
  ZAV_OPT_UNIX_ONLY = 1,
  ZAV_OPT_CHECK_AD_FIRST = 2,
  ZAV_OPT_GROUP_MEMBERSHIP = 4,
  ZAV_OPT_UNIX_NAME = 8,
  ZAV_OPT_WINDOWS_NAME = 16,
  ZAV_OPT_APPLY_OVERRIDES = 32,
  ZAV_OPT_ZONE_SEARCH = 64,
  ZAV_OPT_AUTO_RECONNECT = 128,
  ZAV_OPT_AUTH_VALIDATE_ACCOUNT = 256,
  ZAV_OPT_CREATE_KRB5_CACHE = 512,
  ZAV_OPT_NO_CACHE = 1024,
  ZAV_OPT_REFRESH_MEMBERSHIP = 2048,
  ZAV_OPT_AUTH_VALIDATE_ACCT_PREFER_CACHE = 4096,
  ZAV_OPT_LOCATE_ALL_SERVICES = 8192,
};

enum { ZAV_OBJTYPE_USER = 1, ZAV_OBJTYPE_GROUP = 2, ZAV_OBJTYPE_COMPUTER = 3 };
enum { ZAV_GROUP_NAME_TYPE_UNIX = 0, ZAV_GROUP_NAME_TYPE_WINDOWS = 1, ZAV_GROUP_NAME_TYPE_ANY = 2 };
enum {
  ZAV_VALIDATE_ACCT_LOCKOUT = 1,
  ZAV_VALIDATE_ACCT_DISABLED = 2,
  ZAV_VALIDATE_ACCT_EXPIRED = 4,
  ZAV_VALIDATE_PASSWD_EXPIRED = 8,
  ZAV_VALIDATE_WORKSTATIONS = 16,
  ZAV_VALIDATE_LOGON_HOURS = 32,
  ZAV_VALIDATE_ALL = -1,
};

#define ZAV_AD_CATEGORY_GROUP "Group"
#define ZAV_AD_CATEGORY_USER "Person"
#define ZAV_AD_CATEGORY_COMPUTER "Computer"
#define ZAV_AD_CATEGORY_CONTAINER "Container"
#define ZAV_AD_CATEGORY_ORGUNIT "Organizational-Unit"
#define ZAV_AD_CATEGORY_SCP "Service-Connection-Point"
#define ZAV_AD_CATEGORY_CLASS_STORE "Class-Store"
#define ZAV_AD_CATEGORY_FSP "Foreign-Security-Principal"
#define ZAV_AD_CATEGORY_ANY ""

enum {
  GETDC_FLAGS_GET_ALL = 1,
  GETDC_FLAGS_WRITABLE = 2,
  GETDC_FLAGS_NO_LIVE_TEST = 4,
  GETDC_FLAGS_DONT_READ_CACHE = 8,
  GETDC_FLAGS_IGNORE_VORU = 16,
  GETDC_FLAGS_DEEP_SWEEP = 32,
  GETDC_FLAGS_SPEED_SORT = 64,
  GETDC_FLAGS_ANY_SITE = 128,
};

typedef enum {
  ZAV_AUDITLEVEL_NOTSET = -1,
  ZAV_AUDITLEVEL_AUDITIFPOSSIBLE = 0,
  ZAV_AUDITLEVEL_NOAUDIT = 1,
  ZAV_AUDITLEVEL_AUDITREQUIRED = 2,
  ZAV_AUDITLEVEL_SYSRIGHTS = 3,
} zavAuditLevel;

typedef struct zavSession* zavSession_t;
typedef struct zavObject* zavObject_t;
typedef struct zavObjectList* zavObjectList_t;

typedef struct {
  size_t count;
  char** vals;
} zavStringSet;

typedef struct {
  char* key;
  char* value;
} zavKeyValuePair;
typedef struct zavKeyValueSet {
  size_t count;
  zavKeyValuePair* pairs;
}* zavKeyValueSet_t;

int zavGetMajorVersion(void);
int zavGetMinorVersion(void);
void zavShutdown(void);
const char* zavGetZavCodeStr(zavCode code);
const char* zavGetErrSystemStr(zavErrSystem subsystem);

zavCode zavSessionOpen(int major, int minor, zavSession_t* session);
zavCode zavSessionClose(zavSession_t session);
zavCode zavSetOption(zavSession_t session, int option, const void* value, size_t size);
zavCode zavGetOption(zavSession_t session, int option, const void** value, size_t* size);
zavCode zavSetSessionID(zavSession_t session, const char* id);
int zavIsSessionConnected(zavSession_t session);
zavCode zavGetSessionCode(zavSession_t session);

zavCode zavLookupObjectByUnixId(zavSession_t session, int type, int id, zavObject_t* object);
zavCode zavLookupObjectByName(zavSession_t session, const char* category, const char* name, zavObject_t* object);
zavCode zavLookupObjectBySamUpnName(zavSession_t session, const char* category, const char* name,
                                    const char* userCategory, zavObject_t* object);
zavCode zavLookupObjectByGuid(zavSession_t session, const char* guid, zavObject_t* object);
zavCode zavLookupObjectBySid(zavSession_t session, const char* sid, zavObject_t* object);

zavCode zavGetFirstAttribute(zavSession_t session, zavObject_t object, char** name, size_t* count);
zavCode zavGetNextAttribute(zavSession_t session, zavObject_t object, char** name, size_t* count);
zavCode zavGetAttributeList(zavSession_t session, zavObject_t object, const char* name, char*** values,
                            size_t* count);
zavCode zavGetAttributeStr(zavSession_t session, zavObject_t object, const char* name, char** value);
zavCode zavGetAttributeInt(zavSession_t session, zavObject_t object, const char* name, int* value);
int zavIsObjectCategory(zavSession_t session, zavObject_t object, const char* category);
zavCode zavObjectListNext(zavSession_t session, zavObjectList_t list, zavObject_t* object);

zavCode zavGetDomainRids(zavSession_t session, zavKeyValueSet_t* set);
zavCode zavNetworkChange(zavSession_t session);
zavCode zavPing(zavSession_t session);
zavCode zavGetKerberosName(zavSession_t session, const char* name, int useSamName, char** principal);
zavCode zavAuthValidateAccount(zavSession_t session, const char* name, unsigned flags);
zavCode zavAuthValidatePlainTextUserNonZAV(zavSession_t session, const char* name, const char* password);
zavCode zavAuthValidatePlainTextUser(zavSession_t session, const char* name, const char* password, void* reserved);
zavCode zavAuthValidateKerberosUser(zavSession_t session, const char* token, unsigned length, const char* service,
                                    void* reserved);
zavCode zavDomainFromDN(const char* dn, char** domain);
zavCode zavSystemHealthInfo(zavSession_t session, int refresh, int* healthCode, int* errorSystem,
                            int* errorSystemCode, char** message);
zavCode zavGetForestList(zavSession_t session, unsigned flags, zavObjectList_t* list);
zavCode zavGetDomainList(zavSession_t session, unsigned flags, zavObjectList_t* list);
zavCode zavGetDCInfo(zavSession_t session, const char* name, zavObject_t* object);
zavCode zavGetDomainControllers(zavSession_t session, const char* domain, unsigned flags, zavStringSet** set);
zavCode zavGetAuditLevel(zavSession_t session, const char* name, int* level);

void zavFreeString(char* text);
void zavFreeStringList(char** list, size_t count);
void zavFreeStringSet(zavStringSet* set);
void zavFreeKeyValueSet(zavKeyValueSet_t set);
void zavFreeObject(zavObject_t object);

#ifdef __cplusplus
}
#endif

#endif /* FENX_H_ */
