// The object types of directory enumerations and lookups.
#ifndef JUVO_LUMO_DSOBJECTTYPE_H_
#define JUVO_LUMO_DSOBJECTTYPE_H_

// No enumerator has the value 3. The type is an int: callers hand in what a
// client sent, and the operations that refuse types outside 0 to 27 must be
// able to hold those values.
enum DSObjectType : int {
  DSObjectType_User = 0,
  DSObjectType_Group = 1,
  DSObjectType_Shadow = 2,
  DSObjectType_Computer = 4,
  DSObjectType_LocalUser = 5,
  DSObjectType_LocalGroup = 6,
  DSObjectType_AliasUser = 7,
  DSObjectType_Netgroup = 8,
  DSObjectType_Protocol = 9,
  DSObjectType_Rpc = 10,
  DSObjectType_Host = 11,
  DSObjectType_Ether = 12,
  DSObjectType_Net = 13,
  DSObjectType_Alias = 14,
  DSObjectType_Service = 15,
  DSObjectType_AuUser = 16,
  DSObjectType_ProfAttr = 17,
  DSObjectType_ExecAttr = 18,
  DSObjectType_Bootparams = 19,
  DSObjectType_Netmask = 20,
  DSObjectType_Printer = 21,
  DSObjectType_Project = 22,
  DSObjectType_AuthAttr = 23,
  DSObjectType_UserAttr = 24,
  DSObjectType_Automount = 25,
  DSObjectType_AutoMap = 26,
  DSObjectType_Any = 27
};

#endif  // JUVO_LUMO_DSOBJECTTYPE_H_
