/* Message tables of the local RPC protocol: each message type's name and
 * flags (sensitive, authentication required, do-async), and the agent's
 * table this build carries. */
#ifndef LUMO2_INCLUDE_MSGTABLE_H_
#define LUMO2_INCLUDE_MSGTABLE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t MsgType;
typedef uint32_t MsgFlag;

/* Flag values: bit 0 sensitive, bits 0 and 1 authentication required (with
 * sensitive data), bit 2 the client does not wait for a reply. */
enum {
  NR = 0,
  NR_SENS = 1,
  AUTH_REQ = 3,
  DO_ASYNC = 4
};

typedef struct MsgDefinitionEntry {
  MsgType msgType;
  const char* msgName;
  MsgFlag msgFlag;
} MsgDefinitionEntry;

/* Rows sorted by ascending msgType without duplicates. Static data. */
typedef struct MsgDefinitionTable {
  uint32_t nEntries;
  const MsgDefinitionEntry* entries;
} MsgDefinitionTable;

typedef const MsgDefinitionTable* MsgDefinitionHandle;

/* The agent's message types. */
enum AgentMsgType {
  DISCONNECT = 0,
  _ProcessAuthChallenge = 1,
  _ProcessAuthResponse = 2,
  _ProcessAuthChallenge2 = 3,
  ControlPing = 100,
  ControlFlushCache = 101,
  ControlShutdown = 102,
  ControlLog = 103,
  ControlReloadProps = 104,
  ControlLog2 = 107,
  ControlReloadModule = 108,
  ControlUpdateConfFile = 110,
  ControlGetLocalAcctMgmtStatus = 111,
  ControlReloadLocalAccount = 112,
  ControlListLocalAccount = 113,
  ControlDumpLocalAccount = 114,
  KRB5ServiceNameToPrincipal = 200,
  NSSGetPasswdDataByName = 500,
  NSSGetPasswdDataByUID = 501,
  NSSBeginPasswdIteration = 502,
  NSSEndPasswdIteration = 503,
  NSSGetCurrentPasswdData = 504,
  NSSNextPasswd = 505,
  NSSGetUserGroupIDs = 506,
  NSSGetGroupDataByName = 507,
  NSSGetGroupDataByGID = 508,
  NSSBeginGroupIteration = 509,
  NSSEndGroupIteration = 510,
  NSSGetCurrentGroupData = 511,
  NSSNextGroup = 512,
  NSSGetShadowDataByName = 513,
  NSSBeginShadowIteration = 514,
  NSSEndShadowIteration = 515,
  NSSGetCurrentShadowData = 516,
  NSSNextShadow = 517,
  NSSSetNetgroupIteration = 525,
  NSSInnetgr = 528,
  NSSBeginObjectIteration = 529,
  NSSEndObjectIteration = 530,
  NSSNextObject = 531,
  NSSGetProtoDataByName = 532,
  NSSGetProtoDataByNumber = 533,
  NSSGetCurrentProtoData = 534,
  NSSGetRpcDataByName = 535,
  NSSGetRpcDataByNumber = 536,
  NSSGetCurrentRpcData = 537,
  NSSGetHostDataByName = 538,
  NSSGetHostDataByAddr = 539,
  NSSGetCurrentHostData = 540,
  NSSGetNetDataByName = 541,
  NSSGetNetDataByAddr = 542,
  NSSGetCurrentNetData = 543,
  NSSGetAliasDataByName = 544,
  NSSGetCurrentAliasData = 545,
  NSSGetServDataByName = 553,
  NSSGetServDataByPort = 554,
  NSSGetCurrentServData = 555,
  NSSGetEtherAddrByName = 568,
  NSSGetEtherNameByAddr = 569,
  PAMUserIsOurResponsibility = 700,
  PAMGetUnixName = 701,
  PAMVerifyPassword = 702,
  PAMIsUserAllowedAccess = 703,
  PAMDoesLegacyConflictExist = 704,
  PAMTimeUntilPasswordChange = 705,
  PAMCreateKrb5Creds = 706,
  PAMMayChangePassword = 707,
  PAMChangePassword = 708,
  PAMGetSessionEnv = 709,
  PAMCreateHomeDirectory = 710,
  PAMUserLoggedIn = 711,
  PAMUserLoggedOut = 712,
  PAMGetNetworkStatus = 714,
  PAMIsUserAllowedAccess2 = 715,
  PAMIsMachinePolicyReady = 716,
  PAMTimeUntilPasswordChangeForDisplay = 717,
  PAMUserLoggedOut2 = 718,
  PAMRenewKrb5Creds = 719,
  PAMStoreKrb5CredsInDefaultCCache = 720,
  PAMValidateUserGroup = 721,
  PAMIsMfaRequired = 722,
  PAMUpdatePACGroups = 723,
  PAMIsAlwaysPermitLogin = 724,
  PAMIsMfaEnabled = 725,
  PAMIsUserAllowedAccess3 = 726,
  PAMIsProgInBlacklistOfCreateKrb5Creds = 727,
  PAMSetUserNotification = 728,
  PAMVerifyPassword2 = 729,
  PAMChangePassword2 = 730,
  PAMValidateKeychain = 731,
  PAMUpdateSessionRecord = 732,
  PAMIsMfaInGracePeriod = 733,
  ZoneGetUser = 800,
  ZoneRefreshObject = 801,
  FENXGetObjectByID = 900,
  FENXGetObjectByName = 901,
  FENXGetObjectByGUID = 902,
  FENXGetObjectBySID = 903,
  FENXAuthValidatePlainTextUser = 904,
  FENXAuthValidateKerberosUser = 905,
  FENXAuthGetNtlmChallenge = 906,
  FENXAuthValidateNtlmUser = 907,
  FENXLdapFetch = 908,
  FENXLdapPagedSearch = 909,
  FENXLdapPagedSearchGetNext = 910,
  FENXAuthMakeNtlmNegotiate = 911,
  FENXAuthMakeNtlmAuthenticate = 912,
  FENXAuthValidateNtlmPlainTextUser = 913,
  FENXLdapPagedSearchClose = 914,
  FENXGetErrSystemString = 915,
  FENXValidateUserGroup = 916,
  FENXPing = 917,
  FENXAuthValidateAccount = 918,
  FENXAuthMakeNtlmAuthenticate2 = 919,
  FENXAuthValidateNtlmPlainTextUser2 = 920,
  FENXGetDomainRids = 921,
  FENXNetworkChange = 922,
  FENXGetNetworkStatus = 923,
  FENXSetSessionID = 924,
  FENXAuthGetNtlmChallenge2 = 925,
  FENXAuthValidateNtlmUser2 = 926,
  FENXGetAuditLevel = 927,
  FENXGetDomainControllers = 928,
  FENXLdapSearch = 929,
  FENXLdapSearchGetNext = 930,
  FENXLdapSearchClose = 931,
  FENXAuthValidatePlainTextUserNonZAV = 932,
  FENXGetKerberosName = 933,
  FENXGetObjectSupportedAttributes = 934,
  FENXAuthValidatePlainTextUserNonZAV2 = 935,
  FENXAuthValidatePlainTextUser2 = 936,
  FENXAuthMakeNtlmAuthenticate3 = 937,
  FENXAuthValidateNtlmPlainTextUser3 = 938,
  FENXLocateService = 939,
  FENXUserADW2KPAC = 943,
  PQIIsUserAllowedAccessByAudit = 1100,
  PQIGetAuditLevel = 1101,
  PQIIsUserAllowedAccessByAudit2 = 1102,
  PQIReplacePasswdWithNoLoginShellByAudit = 1103,
  PQIIsUserAllowedAccessByAudit3 = 1104,
  ATProxySetAuditTrailEvent = 1200,
  ATLogPrivEvent = 1201,
  ATMfaV2Event = 1202,
  PAMCloudStartAuth = 1300,
  PAMCloudAnswerChallenge = 1301,
  PAMCloudAnswerChallenge2 = 1302,
  PAMCloudStartAuth2 = 1304,
  PAMCloudSetupOfflineOTP = 1305,
  CLIValidatePlainTextUser = 1400,
  CLISetPassword = 1401,
  CLISetPasswordKrb5 = 1402,
  CLIChangePassword = 1403
};

/* The row's name, or null when the table (or the type) is absent. */
const char* MsgTableGetMsgTypeName(MsgDefinitionHandle table, MsgType type);
/* 1 when the row exists and has the property, else 0. */
int MsgTableHasSensitiveData(MsgDefinitionHandle table, MsgType type);
int MsgTableGetAuthRequired(MsgDefinitionHandle table, MsgType type);
int MsgTableGetDoAsync(MsgDefinitionHandle table, MsgType type);
/* The agent's table (152 rows). */
MsgDefinitionHandle GetMsgTable(void);
/* Writes the category number of a type (0 for types outside every family);
 * a null out pointer is ignored. */
void GetMsgTypeCategory(MsgType type, uint32_t* category);

#ifdef __cplusplus
}
#endif

#endif /* LUMO2_INCLUDE_MSGTABLE_H_ */
