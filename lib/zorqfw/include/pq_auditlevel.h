/* The audit-level policy of the audit NSS module: skip, override and ignore
 * lists, alternate-zone and conflict levels, non-blocking users and uids, the
 * always-permitted-user list and the level the directory agent knows. */
#ifndef LIB_ZORQFW_INCLUDE_PQ_AUDITLEVEL_H_
#define LIB_ZORQFW_INCLUDE_PQ_AUDITLEVEL_H_

#include <stdio.h>

#include "nss/include/nss_context.h"

#ifdef __cplusplus
extern "C" {
#endif

enum ZavAuditLevel {
  ZAV_AUDITLEVEL_NOTSET = -1,
  ZAV_AUDITLEVEL_AUDITIFPOSSIBLE = 0,
  ZAV_AUDITLEVEL_NOAUDIT = 1,
  ZAV_AUDITLEVEL_AUDITREQUIRED = 2,
  ZAV_AUDITLEVEL_SYSRIGHTS = 3
};

enum ZorqUserType { ZORQ_USER_UNKNOWN = 0, ZORQ_USER_LOCAL = 1, ZORQ_USER_AD = 2 };

#define ZORQ_NAME_MAX 4096

typedef struct ZORQUserProperty {
  int uid;
  int auditLevel;
  int type;
  char name[ZORQ_NAME_MAX + 1];
} ZORQUserProperty;

#define FENX_LIBRARY_PATH "/usr/share/morvex/lib/libfenx.so"

int ZORQGetOverrideAuditLevelForUser(ClientContext* context, const char* user);
int ZORQIsNonBlockingUser(ClientContext* context, const char* user);
int ZORQIsNonBlockingUID(ClientContext* context, long uid);
int ZORQIsAlwaysPermittedLogin(ClientContext* context, const char* user);
/* 1 when the APU list read from stream permits user, 0 otherwise. */
int ZORQReadApuList(ClientContext* context, FILE* stream, const char* user);
int ZORQGetAuditLevelFromKelvard(ClientContext* context, const char* user);
int ZORQReloadAuditLevel(ClientContext* context);
int isAuditUserSkipList(ClientContext* context, const char* user);
int isAuditUserSkipListGuarded(ClientContext* context, const char* user);
/* A new entry (caller frees) or null. */
ZORQUserProperty* parseUserProperty(ClientContext* context, const char* text);

int ZORQAuditLevelFromText(const char* text);
const char* ZORQAuditLevelName(int level);
int ZORQDefaultEntryLevel(ClientContext* context);
int ZORQAltZoneLevel(ClientContext* context);
int ZORQConflictLevel(ClientContext* context, int level);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ZORQFW_INCLUDE_PQ_AUDITLEVEL_H_ */
