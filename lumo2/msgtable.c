/* Message-table lookups and the agent's table. */
#include "lumo2/include/msgtable.h"

#include <stddef.h>

static const MsgDefinitionEntry* findRow(MsgDefinitionHandle table, MsgType type) {
  if (table == NULL || table->entries == NULL) return NULL;
  uint32_t lo = 0, hi = table->nEntries;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    MsgType t = table->entries[mid].msgType;
    if (t == type) return &table->entries[mid];
    if (t < type) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return NULL;
}

const char* MsgTableGetMsgTypeName(MsgDefinitionHandle table, MsgType type) {
  const MsgDefinitionEntry* row = findRow(table, type);
  return row == NULL ? NULL : row->msgName;
}

int MsgTableHasSensitiveData(MsgDefinitionHandle table, MsgType type) {
  const MsgDefinitionEntry* row = findRow(table, type);
  return row != NULL && (row->msgFlag & 1) != 0;
}

int MsgTableGetAuthRequired(MsgDefinitionHandle table, MsgType type) {
  const MsgDefinitionEntry* row = findRow(table, type);
  return row != NULL && (row->msgFlag & 3) == 3;
}

int MsgTableGetDoAsync(MsgDefinitionHandle table, MsgType type) {
  const MsgDefinitionEntry* row = findRow(table, type);
  return row != NULL && (row->msgFlag & 4) != 0;
}

static const MsgDefinitionEntry kAgentRows[] = {
    {DISCONNECT, "DISCONNECT", NR},
    {_ProcessAuthChallenge, "_ProcessAuthChallenge", NR},
    {_ProcessAuthResponse, "_ProcessAuthResponse", NR},
    {_ProcessAuthChallenge2, "_ProcessAuthChallenge2", NR},
    {ControlPing, "ControlPing", NR},
    {ControlFlushCache, "ControlFlushCache", AUTH_REQ},
    {ControlShutdown, "ControlShutdown", AUTH_REQ},
    {ControlLog, "ControlLog", NR},
    {ControlReloadProps, "ControlReloadProps", AUTH_REQ},
    {ControlLog2, "ControlLog2", NR},
    {ControlReloadModule, "ControlReloadModule", AUTH_REQ},
    {ControlUpdateConfFile, "ControlUpdateConfFile", AUTH_REQ},
    {ControlGetLocalAcctMgmtStatus, "ControlGetLocalAcctMgmtStatus", NR},
    {ControlReloadLocalAccount, "ControlReloadLocalAccount", AUTH_REQ},
    {ControlListLocalAccount, "ControlListLocalAccount", AUTH_REQ},
    {ControlDumpLocalAccount, "ControlDumpLocalAccount", AUTH_REQ},
    {KRB5ServiceNameToPrincipal, "KRB5ServiceNameToPrincipal", NR},
    {NSSGetPasswdDataByName, "NSSGetPasswdDataByName", NR_SENS},
    {NSSGetPasswdDataByUID, "NSSGetPasswdDataByUID", NR_SENS},
    {NSSBeginPasswdIteration, "NSSBeginPasswdIteration", NR},
    {NSSEndPasswdIteration, "NSSEndPasswdIteration", NR},
    {NSSGetCurrentPasswdData, "NSSGetCurrentPasswdData", NR_SENS},
    {NSSNextPasswd, "NSSNextPasswd", DO_ASYNC},
    {NSSGetUserGroupIDs, "NSSGetUserGroupIDs", NR},
    {NSSGetGroupDataByName, "NSSGetGroupDataByName", NR},
    {NSSGetGroupDataByGID, "NSSGetGroupDataByGID", NR},
    {NSSBeginGroupIteration, "NSSBeginGroupIteration", NR},
    {NSSEndGroupIteration, "NSSEndGroupIteration", NR},
    {NSSGetCurrentGroupData, "NSSGetCurrentGroupData", NR},
    {NSSNextGroup, "NSSNextGroup", DO_ASYNC},
    {NSSGetShadowDataByName, "NSSGetShadowDataByName", AUTH_REQ},
    {NSSBeginShadowIteration, "NSSBeginShadowIteration", NR},
    {NSSEndShadowIteration, "NSSEndShadowIteration", NR},
    {NSSGetCurrentShadowData, "NSSGetCurrentShadowData", AUTH_REQ},
    {NSSNextShadow, "NSSNextShadow", DO_ASYNC},
    {NSSSetNetgroupIteration, "NSSSetNetgroupIteration", NR},
    {NSSInnetgr, "NSSInnetgr", NR},
    {NSSBeginObjectIteration, "NSSBeginObjectIteration", NR},
    {NSSEndObjectIteration, "NSSEndObjectIteration", NR},
    {NSSNextObject, "NSSNextObject", NR},
    {NSSGetProtoDataByName, "NSSGetProtoDataByName", NR},
    {NSSGetProtoDataByNumber, "NSSGetProtoDataByNumber", NR},
    {NSSGetCurrentProtoData, "NSSGetCurrentProtoData", NR},
    {NSSGetRpcDataByName, "NSSGetRpcDataByName", NR},
    {NSSGetRpcDataByNumber, "NSSGetRpcDataByNumber", NR},
    {NSSGetCurrentRpcData, "NSSGetCurrentRpcData", NR},
    {NSSGetHostDataByName, "NSSGetHostDataByName", NR},
    {NSSGetHostDataByAddr, "NSSGetHostDataByAddr", NR},
    {NSSGetCurrentHostData, "NSSGetCurrentHostData", NR},
    {NSSGetNetDataByName, "NSSGetNetDataByName", NR},
    {NSSGetNetDataByAddr, "NSSGetNetDataByAddr", NR},
    {NSSGetCurrentNetData, "NSSGetCurrentNetData", NR},
    {NSSGetAliasDataByName, "NSSGetAliasDataByName", NR},
    {NSSGetCurrentAliasData, "NSSGetCurrentAliasData", NR},
    {NSSGetServDataByName, "NSSGetServDataByName", NR},
    {NSSGetServDataByPort, "NSSGetServDataByPort", NR},
    {NSSGetCurrentServData, "NSSGetCurrentServData", NR},
    {NSSGetEtherAddrByName, "NSSGetEtherAddrByName", NR},
    {NSSGetEtherNameByAddr, "NSSGetEtherNameByAddr", NR},
    {PAMUserIsOurResponsibility, "PAMUserIsOurResponsibility", NR},
    {PAMGetUnixName, "PAMGetUnixName", NR},
    {PAMVerifyPassword, "PAMVerifyPassword", NR_SENS},
    {PAMIsUserAllowedAccess, "PAMIsUserAllowedAccess", AUTH_REQ},
    {PAMDoesLegacyConflictExist, "PAMDoesLegacyConflictExist", NR},
    {PAMTimeUntilPasswordChange, "PAMTimeUntilPasswordChange", AUTH_REQ},
    {PAMCreateKrb5Creds, "PAMCreateKrb5Creds", AUTH_REQ},
    {PAMMayChangePassword, "PAMMayChangePassword", NR},
    {PAMChangePassword, "PAMChangePassword", NR_SENS},
    {PAMGetSessionEnv, "PAMGetSessionEnv", AUTH_REQ},
    {PAMCreateHomeDirectory, "PAMCreateHomeDirectory", AUTH_REQ},
    {PAMUserLoggedIn, "PAMUserLoggedIn", AUTH_REQ},
    {PAMUserLoggedOut, "PAMUserLoggedOut", AUTH_REQ},
    {PAMGetNetworkStatus, "PAMGetNetworkStatus", NR},
    {PAMIsUserAllowedAccess2, "PAMIsUserAllowedAccess2", AUTH_REQ},
    {PAMIsMachinePolicyReady, "PAMIsMachinePolicyReady", NR},
    {PAMTimeUntilPasswordChangeForDisplay, "PAMTimeUntilPasswordChangeForDisplay", AUTH_REQ},
    {PAMUserLoggedOut2, "PAMUserLoggedOut2", AUTH_REQ},
    {PAMRenewKrb5Creds, "PAMRenewKrb5Creds", AUTH_REQ},
    {PAMStoreKrb5CredsInDefaultCCache, "PAMStoreKrb5CredsInDefaultCCache", AUTH_REQ},
    {PAMValidateUserGroup, "PAMValidateUserGroup", AUTH_REQ},
    {PAMIsMfaRequired, "PAMIsMfaRequired", AUTH_REQ},
    {PAMUpdatePACGroups, "PAMUpdatePACGroups", AUTH_REQ},
    {PAMIsAlwaysPermitLogin, "PAMIsAlwaysPermitLogin", AUTH_REQ},
    {PAMIsMfaEnabled, "PAMIsMfaEnabled", NR},
    {PAMIsUserAllowedAccess3, "PAMIsUserAllowedAccess3", AUTH_REQ},
    {PAMIsProgInBlacklistOfCreateKrb5Creds, "PAMIsProgInBlacklistOfCreateKrb5Creds", AUTH_REQ},
    {PAMSetUserNotification, "PAMSetUserNotification", AUTH_REQ},
    {PAMVerifyPassword2, "PAMVerifyPassword2", NR_SENS},
    {PAMChangePassword2, "PAMChangePassword2", NR_SENS},
    {PAMValidateKeychain, "PAMValidateKeychain", AUTH_REQ},
    {PAMUpdateSessionRecord, "PAMUpdateSessionRecord", AUTH_REQ},
    {PAMIsMfaInGracePeriod, "PAMIsMfaInGracePeriod", AUTH_REQ},
    {ZoneGetUser, "ZoneGetUser", AUTH_REQ},
    {ZoneRefreshObject, "ZoneRefreshObject", AUTH_REQ},
    {FENXGetObjectByID, "FENXGetObjectByID", AUTH_REQ},
    {FENXGetObjectByName, "FENXGetObjectByName", AUTH_REQ},
    {FENXGetObjectByGUID, "FENXGetObjectByGUID", AUTH_REQ},
    {FENXGetObjectBySID, "FENXGetObjectBySID", AUTH_REQ},
    {FENXAuthValidatePlainTextUser, "FENXAuthValidatePlainTextUser", AUTH_REQ},
    {FENXAuthValidateKerberosUser, "FENXAuthValidateKerberosUser", AUTH_REQ},
    {FENXAuthGetNtlmChallenge, "FENXAuthGetNtlmChallenge", AUTH_REQ},
    {FENXAuthValidateNtlmUser, "FENXAuthValidateNtlmUser", AUTH_REQ},
    {FENXLdapFetch, "FENXLdapFetch", AUTH_REQ},
    {FENXLdapPagedSearch, "FENXLdapPagedSearch", AUTH_REQ},
    {FENXLdapPagedSearchGetNext, "FENXLdapPagedSearchGetNext", AUTH_REQ},
    {FENXAuthMakeNtlmNegotiate, "FENXAuthMakeNtlmNegotiate", AUTH_REQ},
    {FENXAuthMakeNtlmAuthenticate, "FENXAuthMakeNtlmAuthenticate", AUTH_REQ},
    {FENXAuthValidateNtlmPlainTextUser, "FENXAuthValidateNtlmPlainTextUser", AUTH_REQ},
    {FENXLdapPagedSearchClose, "FENXLdapPagedSearchClose", AUTH_REQ},
    {FENXGetErrSystemString, "FENXGetErrSystemString", AUTH_REQ},
    {FENXValidateUserGroup, "FENXValidateUserGroup", AUTH_REQ},
    {FENXPing, "FENXPing", NR},
    {FENXAuthValidateAccount, "FENXAuthValidateAccount", NR},
    {FENXAuthMakeNtlmAuthenticate2, "FENXAuthMakeNtlmAuthenticate2", AUTH_REQ},
    {FENXAuthValidateNtlmPlainTextUser2, "FENXAuthValidateNtlmPlainTextUser2", AUTH_REQ},
    {FENXGetDomainRids, "FENXGetDomainRids", AUTH_REQ},
    {FENXNetworkChange, "FENXNetworkChange", AUTH_REQ},
    {FENXGetNetworkStatus, "FENXGetNetworkStatus", NR},
    {FENXSetSessionID, "FENXSetSessionID", NR},
    {FENXAuthGetNtlmChallenge2, "FENXAuthGetNtlmChallenge2", AUTH_REQ},
    {FENXAuthValidateNtlmUser2, "FENXAuthValidateNtlmUser2", AUTH_REQ},
    {FENXGetAuditLevel, "FENXGetAuditLevel", NR_SENS},
    {FENXGetDomainControllers, "FENXGetDomainControllers", NR},
    {FENXLdapSearch, "FENXLdapSearch", AUTH_REQ},
    {FENXLdapSearchGetNext, "FENXLdapSearchGetNext", AUTH_REQ},
    {FENXLdapSearchClose, "FENXLdapSearchClose", AUTH_REQ},
    {FENXAuthValidatePlainTextUserNonZAV, "FENXAuthValidatePlainTextUserNonZAV", AUTH_REQ},
    {FENXGetKerberosName, "FENXGetKerberosName", NR},
    {FENXGetObjectSupportedAttributes, "FENXGetObjectSupportedAttributes", NR},
    {FENXAuthValidatePlainTextUserNonZAV2, "FENXAuthValidatePlainTextUserNonZAV2", AUTH_REQ},
    {FENXAuthValidatePlainTextUser2, "FENXAuthValidatePlainTextUser2", AUTH_REQ},
    {FENXAuthMakeNtlmAuthenticate3, "FENXAuthMakeNtlmAuthenticate3", AUTH_REQ},
    {FENXAuthValidateNtlmPlainTextUser3, "FENXAuthValidateNtlmPlainTextUser3", AUTH_REQ},
    {FENXLocateService, "FENXLocateService", NR},
    {FENXUserADW2KPAC, "FENXUserADW2KPAC", AUTH_REQ},
    {PQIIsUserAllowedAccessByAudit, "PQIIsUserAllowedAccessByAudit", AUTH_REQ},
    {PQIGetAuditLevel, "PQIGetAuditLevel", NR_SENS},
    {PQIIsUserAllowedAccessByAudit2, "PQIIsUserAllowedAccessByAudit2", AUTH_REQ},
    {PQIReplacePasswdWithNoLoginShellByAudit, "PQIReplacePasswdWithNoLoginShellByAudit", NR},
    {PQIIsUserAllowedAccessByAudit3, "PQIIsUserAllowedAccessByAudit3", AUTH_REQ},
    {ATProxySetAuditTrailEvent, "ATProxySetAuditTrailEvent", DO_ASYNC},
    {ATLogPrivEvent, "ATLogPrivEvent", DO_ASYNC},
    {ATMfaV2Event, "ATMfaV2Event", DO_ASYNC},
    {PAMCloudStartAuth, "PAMCloudStartAuth", AUTH_REQ},
    {PAMCloudAnswerChallenge, "PAMCloudAnswerChallenge", AUTH_REQ},
    {PAMCloudAnswerChallenge2, "PAMCloudAnswerChallenge2", AUTH_REQ},
    {PAMCloudStartAuth2, "PAMCloudStartAuth2", AUTH_REQ},
    {PAMCloudSetupOfflineOTP, "PAMCloudSetupOfflineOTP", AUTH_REQ},
    {CLIValidatePlainTextUser, "CLIValidatePlainTextUser", AUTH_REQ},
    {CLISetPassword, "CLISetPassword", AUTH_REQ},
    {CLISetPasswordKrb5, "CLISetPasswordKrb5", AUTH_REQ},
    {CLIChangePassword, "CLIChangePassword", AUTH_REQ},
};

static const MsgDefinitionTable kAgentTable = {sizeof(kAgentRows) / sizeof(kAgentRows[0]), kAgentRows};

MsgDefinitionHandle GetMsgTable(void) { return &kAgentTable; }

typedef struct CategoryRange {
  MsgType first;
  MsgType last;
  uint32_t category;
} CategoryRange;

static const CategoryRange kCategories[] = {
    {0, 9, 0x100000},      {100, 199, 0x100005},  {200, 299, 0x100007},  {500, 699, 0x100008},
    {700, 799, 0x10000A},  {800, 899, 0x10000B},  {900, 999, 0x100003},  {1100, 1199, 0x100006},
    {1200, 1299, 0x100002}, {1300, 1399, 0x100009}, {1400, 1499, 0x100004},
};

void GetMsgTypeCategory(MsgType type, uint32_t* category) {
  if (category == NULL) return;
  *category = 0;
  for (size_t i = 0; i < sizeof(kCategories) / sizeof(kCategories[0]); ++i) {
    if (type >= kCategories[i].first && type <= kCategories[i].last) {
      *category = kCategories[i].category;
      return;
    }
  }
}
