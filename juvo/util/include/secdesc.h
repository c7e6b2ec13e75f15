// NT security descriptors as the directory stores them in
// "nTSecurityDescriptor": the self-relative descriptor, its access control
// lists kept in canonical order, and the access control entries, marshalled
// little-endian through vorn::NetBuf. Dumps go to "com.olvanti.secdesc".
#ifndef JUVO_UTIL_INCLUDE_SECDESC_H_
#define JUVO_UTIL_INCLUDE_SECDESC_H_

#include <cstddef>
#include <cstdint>
#include <list>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/sid.h"

namespace vorn {

// One access control entry. Types 5 to 8 are object entries, which carry an
// object-flags word and up to two GUIDs (objectType when objectFlags has 0x1,
// inheritedObjectType when it has 0x2). The flag 0x10 marks an inherited entry.
//
// Wire form: type (1), flags (1), size (2), mask (4); object entries then the
// object flags (4) and each GUID flagged present (16 each); then the SID.
class ACEntry {
 public:
  // Type, flags, mask and object fields 0; empty SID.
  ACEntry();
  // The given values, object fields 0 (callers set objectFlags and the GUIDs).
  ACEntry(const SID& sid, uint8_t type, uint8_t flags, uint32_t mask);
  virtual ~ACEntry();

  // Types 5 (allowed object) to 8 (alarm object).
  bool isObjectACE() const;
  // The wire size: 8 + the SID's size, for object entries 4 more and 16 for
  // each GUID flagged present. The size field read from the wire is not kept.
  uint16_t size() const;
  // Writes the entry at the cursor (the object flags as their low 8 bits).
  // An empty SID throws vorn::BadDataException "SID is Null".
  void marshal(NetBuf& buf) const;
  // Reads an entry at the cursor and leaves the cursor at the entry's first
  // byte + its size field, skipping bytes beyond the known fields. A size
  // field that does not cover the fields read throws vorn::BadDataException;
  // one that runs past the data throws vorn::NetBufException code 3.
  void unmarshal(NetBuf& buf);
  // One DEBUG line.
  void dump() const;

  uint8_t type;
  uint8_t flags;
  uint32_t mask;
  uint32_t objectFlags;
  unsigned char objectType[16];
  unsigned char inheritedObjectType[16];
  SID sid;
};

// The body of one entry list, in the order the entries were added.
class ACEListImpl : public std::list<ACEntry> {};
typedef boost::shared_ptr<ACEListImpl> ACEListPtr;

// An access control list. Its entries are kept in four lists so that it is
// always written in canonical order: denies, allows, inherited denies,
// inherited allows; within a list, the order of adding. Copies (and
// descriptors given the list) share the four lists: an entry added through
// one copy is seen through all of them.
//
// Wire form: revision (2), size (2), entry count (4), the entries.
class ACList {
 public:
  // Revision 2 and four new empty lists.
  ACList();
  virtual ~ACList();

  // 8 + the sizes of all entries.
  virtual uint32_t size() const;
  // Number of entries in the four lists.
  virtual uint32_t aceCount() const;
  // Appends a copy: types 0 and 5 to the allows, any other type (audit and
  // alarm types included) to the denies; flag 0x10 to the inherited list of
  // that kind.
  virtual void addACE(const ACEntry& ace);
  virtual void addACE(const SID& sid, uint8_t type, uint8_t flags, uint32_t mask);
  // Removes every entry with the same SID bytes from the denies and allows;
  // inherited entries stay.
  virtual void removeACEsFor(const SID& sid);
  // Writes the list at the cursor.
  virtual void marshal(NetBuf& buf) const;
  // Reads a list at the cursor, sorting every entry through addACE, and
  // leaves the cursor at the list's first byte + its size field. The revision
  // read is the low 4 bits of the wire value.
  virtual void unmarshal(NetBuf& buf);
  // DEBUG heading line, then each entry's dump.
  virtual void dumpACEs(const char* heading, const ACEListPtr& list) const;
  virtual void dump() const;
  // Removes every entry of the four lists (seen by every sharing copy).
  virtual void clear();

  uint16_t revision;
  ACEListPtr denies;
  ACEListPtr allows;
  ACEListPtr inheritedDenies;
  ACEListPtr inheritedAllows;
};

// A self-relative NT security descriptor.
//
// Wire form: revision (2), control (2), owner, group, SACL and DACL offsets
// (4 each, 0 when absent, counted from the descriptor's first byte), then the
// DACL, the SACL, the group SID and the owner SID, each only when present.
class SecurityDescriptor {
 public:
  // Empty owner and group, new empty lists; populated 0x30.
  SecurityDescriptor(uint16_t revision, uint16_t control);
  // In addition owner and group are set (also when empty) and each list
  // given is shared as by setSacl and setDacl.
  SecurityDescriptor(uint16_t revision, uint16_t control, const SID& owner, const SID& group,
                     const ACList* sacl, const ACList* dacl);
  virtual ~SecurityDescriptor();

  virtual const SID& getOwner() const;
  virtual void setOwner(const SID& sid);
  virtual const SID& getGroup() const;
  virtual void setGroup(const SID& sid);
  virtual ACList& getDacl();
  // Takes the list's revision and shares its four lists.
  virtual void setDacl(const ACList& list);
  virtual void setDacl(ACList& list);
  // Clears the DACL's entries when it holds any.
  virtual void clearDacl();
  virtual ACList& getSacl();
  virtual void setSacl(const ACList& list);
  // An object entry for the SID whose objectType or inheritedObjectType is
  // guid (16 bytes) among the DACL's allows or inherited allows.
  virtual bool hasAllowFor(const SID& sid, const void* guid) const;
  // The same among the DACL's denies or inherited denies.
  virtual bool hasDenyFor(const SID& sid, const void* guid) const;
  // The same search in one list. The object flags are not consulted, so an
  // absent GUID compares as all zeros.
  virtual bool findObjectACE(const ACEListPtr& list, const SID& sid, const void* guid) const;
  // 20 + the SIDs' sizes + the size of each list that holds any entry.
  virtual uint32_t size() const;
  // Writes the descriptor at the cursor. A list goes out only when its
  // control bit is set and it holds entries; its offset is 0 otherwise.
  virtual void marshal(NetBuf& buf);
  // Reads a descriptor at the cursor (the revision as its low 8 bits); each
  // list only when its control bit is set and its offset is not 0. Afterwards
  // populated is 0. Data that runs short throws vorn::NetBufException code 3
  // and the descriptor keeps what was read before.
  virtual void unmarshal(NetBuf& buf);
  // Marshals the descriptor over a scratch copy of the bytes, which is then
  // discarded.
  virtual void marshalOverBytes(const void* bytes, size_t length);
  // Reads the descriptor from a copy of the n bytes.
  virtual void unmarshalBytes(const void* bytes, size_t n);
  // DEBUG lines of the header, the SIDs and each list that holds entries.
  virtual void dump() const;

  // What was set since construction or the last unmarshal: 0x1 owner,
  // 0x2 group, 0x4 DACL, 0x8 SACL, 0x10 revision, 0x20 control.
  int populated;
  uint16_t revision;
  // 0x0004 DACL present, 0x0010 SACL present, 0x8000 self-relative.
  uint16_t control;
  SID owner;
  SID group;
  ACList dacl;
  ACList sacl;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_SECDESC_H_
