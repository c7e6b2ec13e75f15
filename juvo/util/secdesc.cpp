// Self-relative NT security descriptors, their access control lists and
// entries, marshalled through vorn::NetBuf.
#include "juvo/util/include/secdesc.h"

#include <cstring>

#include "juvo/util/include/error_util.h"
#include "juvo/base/include/guid.h"
#include "juvo/util/include/log.h"

namespace vorn {

namespace {

const char LOGGER_NAME[] = "com.olvanti.secdesc";

LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

// ACE types that go to the allow lists; every other type sorts as a deny.
const uint8_t ACCESS_ALLOWED_ACE_TYPE = 0;
const uint8_t ACCESS_ALLOWED_OBJECT_ACE_TYPE = 5;
const uint8_t FIRST_OBJECT_ACE_TYPE = 5;
const uint8_t LAST_OBJECT_ACE_TYPE = 8;
const uint8_t INHERITED_ACE = 0x10;

const uint32_t ACE_OBJECT_TYPE_PRESENT = 0x1;
const uint32_t ACE_INHERITED_OBJECT_TYPE_PRESENT = 0x2;

// type, flags, size and mask.
const uint16_t ACE_FIXED_SIZE = 8;
// revision, size and entry count.
const uint32_t ACL_HEADER_SIZE = 8;
// revision, control and the four offsets.
const uint32_t SD_HEADER_SIZE = 20;

const int POPULATED_OWNER = 0x1;
const int POPULATED_GROUP = 0x2;
const int POPULATED_DACL = 0x4;
const int POPULATED_SACL = 0x8;
const int POPULATED_REVISION = 0x10;
const int POPULATED_CONTROL = 0x20;

const uint16_t SE_DACL_PRESENT = 0x0004;
const uint16_t SE_SACL_PRESENT = 0x0010;

// Moves the cursor to base + extent, which must lie within the data: a block
// whose size field runs past the data fails there (code 3) like any read.
void moveToEndOf(NetBuf& buf, uint32_t base, uint32_t extent) {
  buf.setCursor(base);
  buf.chkEOB(false, extent);
  buf.setCursor(base + extent);
}

// Moves the cursor to the part at offset from the descriptor's first byte p;
// a target beyond the capacity fails in setCursor.
void moveToPart(NetBuf& buf, uint32_t p, uint32_t offset) {
  uint64_t target = static_cast<uint64_t>(p) + offset;
  buf.setCursor(target > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(target));
}

}  // namespace

// ---- ACEntry --------------------------------------------------------------

ACEntry::ACEntry() : type(0), flags(0), mask(0), objectFlags(0) {
  std::memset(objectType, 0, sizeof(objectType));
  std::memset(inheritedObjectType, 0, sizeof(inheritedObjectType));
}

ACEntry::ACEntry(const SID& sid_, uint8_t type_, uint8_t flags_, uint32_t mask_)
    : type(type_), flags(flags_), mask(mask_), objectFlags(0), sid(sid_) {
  std::memset(objectType, 0, sizeof(objectType));
  std::memset(inheritedObjectType, 0, sizeof(inheritedObjectType));
}

ACEntry::~ACEntry() {}

bool ACEntry::isObjectACE() const {
  return type >= FIRST_OBJECT_ACE_TYPE && type <= LAST_OBJECT_ACE_TYPE;
}

uint16_t ACEntry::size() const {
  size_t n = ACE_FIXED_SIZE + sid.size();
  if (isObjectACE()) {
    n += 4;
    if (objectFlags & ACE_OBJECT_TYPE_PRESENT) n += 16;
    if (objectFlags & ACE_INHERITED_OBJECT_TYPE_PRESENT) n += 16;
  }
  return static_cast<uint16_t>(n);
}

void ACEntry::marshal(NetBuf& buf) const {
  const bool object = isObjectACE();
  if (object) VORN_LOG(logger(), Logger::DEBUG, "ACE Contain object ...");
  buf.putUint8(type);
  buf.putUint8(flags);
  buf.putUint16(size());
  buf.putUint32(mask);
  if (object) {
    buf.putUint32(objectFlags & 0xff);
    if (objectFlags & ACE_OBJECT_TYPE_PRESENT) buf.putGUID(objectType);
    if (objectFlags & ACE_INHERITED_OBJECT_TYPE_PRESENT) buf.putGUID(inheritedObjectType);
  }
  buf.putSID(sid);
}

void ACEntry::unmarshal(NetBuf& buf) {
  const uint32_t start = buf.getOffset();
  type = buf.getUint8();
  flags = buf.getUint8();
  const uint16_t wireSize = buf.getUint16();
  mask = buf.getUint32();
  // A size that does not cover the entry's own fields would put the next
  // entry on top of this one (a size of 0 re-reads the same bytes for every
  // entry of the list).
  if (wireSize < ACE_FIXED_SIZE)
    VORN_THROW(vorn::BadDataException, 0, "ACE size %u is smaller than its fields (%u bytes)",
               static_cast<unsigned>(wireSize), static_cast<unsigned>(ACE_FIXED_SIZE));
  objectFlags = 0;
  std::memset(objectType, 0, sizeof(objectType));
  std::memset(inheritedObjectType, 0, sizeof(inheritedObjectType));
  if (isObjectACE()) {
    objectFlags = buf.getUint32();
    if (objectFlags & ACE_OBJECT_TYPE_PRESENT) std::memcpy(objectType, buf.getGUID(), 16);
    if (objectFlags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
      std::memcpy(inheritedObjectType, buf.getGUID(), 16);
  }
  sid = buf.getSID();
  const uint32_t used = buf.getOffset() - start;
  if (wireSize < used)
    VORN_THROW(vorn::BadDataException, 0, "ACE size %u is smaller than its fields (%u bytes)",
               static_cast<unsigned>(wireSize), static_cast<unsigned>(used));
  moveToEndOf(buf, start, wireSize);
}

void ACEntry::dump() const {
  if (isObjectACE()) {
    VORN_LOG(logger(), Logger::DEBUG,
             "------- ACE: type=0x%02x, flags=0x%02x, size=0x%02x, mask=0x%x, object flags=0x%x, "
             "object guid=%s, sid=%s\n",
             type, flags, size(), mask, objectFlags & 0xff, guidToHex(objectType).c_str(),
             sid.toString().c_str());
  } else {
    VORN_LOG(logger(), Logger::DEBUG, "------- ACE: size=%d type=0x%x flags=0x%x mask=0x%x sid=%s\n",
             size(), type, flags, mask, sid.toString().c_str());
  }
}

// ---- ACList ---------------------------------------------------------------

ACList::ACList()
    : revision(2),
      denies(new ACEListImpl),
      allows(new ACEListImpl),
      inheritedDenies(new ACEListImpl),
      inheritedAllows(new ACEListImpl) {}

ACList::~ACList() {}

uint32_t ACList::size() const {
  uint32_t n = ACL_HEADER_SIZE;
  for (const ACEListPtr* list : {&denies, &allows, &inheritedDenies, &inheritedAllows})
    for (const ACEntry& e : **list) n += e.size();
  return n;
}

uint32_t ACList::aceCount() const {
  return static_cast<uint32_t>(denies->size() + allows->size() + inheritedDenies->size() +
                               inheritedAllows->size());
}

void ACList::addACE(const ACEntry& ace) {
  const bool allow = ace.type == ACCESS_ALLOWED_ACE_TYPE || ace.type == ACCESS_ALLOWED_OBJECT_ACE_TYPE;
  const bool inherited = (ace.flags & INHERITED_ACE) != 0;
  ACEListPtr& list = allow ? (inherited ? inheritedAllows : allows)
                           : (inherited ? inheritedDenies : denies);
  list->push_back(ace);
}

void ACList::addACE(const SID& sid, uint8_t type, uint8_t flags, uint32_t mask) {
  addACE(ACEntry(sid, type, flags, mask));
}

void ACList::removeACEsFor(const SID& sid) {
  for (ACEListPtr* list : {&denies, &allows})
    (*list)->remove_if([&sid](const ACEntry& e) { return e.sid.bytes() == sid.bytes(); });
}

void ACList::marshal(NetBuf& buf) const {
  buf.putUint16(revision);
  buf.putUint16(static_cast<uint16_t>(size()));
  buf.putUint32(aceCount());
  for (const ACEListPtr* list : {&denies, &allows, &inheritedDenies, &inheritedAllows})
    for (const ACEntry& e : **list) e.marshal(buf);
}

void ACList::unmarshal(NetBuf& buf) {
  const uint32_t start = buf.getOffset();
  revision = buf.getUint16() & 0x0f;
  const uint16_t wireSize = buf.getUint16();
  const uint32_t count = buf.getUint32();
  // Every entry moves the cursor on by at least its 8 fixed bytes (its size
  // field is checked against what it holds), so a large count runs into the
  // end of the data instead of re-reading it.
  for (uint32_t i = 0; i < count; ++i) {
    ACEntry e;
    e.unmarshal(buf);
    addACE(e);
  }
  moveToEndOf(buf, start, wireSize);
}

void ACList::dumpACEs(const char* heading, const ACEListPtr& list) const {
  VORN_LOG(logger(), Logger::DEBUG, "    %s\n", heading);
  if (!list) return;
  for (const ACEntry& e : *list) e.dump();
}

void ACList::dump() const {
  VORN_LOG(logger(), Logger::DEBUG, "ACList: revision=%d size=%d aceCount=%d\n", revision,
           static_cast<int>(size()), static_cast<int>(aceCount()));
  dumpACEs("--Denies--", denies);
  dumpACEs("--Allows--", allows);
  dumpACEs("--Inherited Denies--", inheritedDenies);
  dumpACEs("--Inherited Allows--", inheritedAllows);
}

void ACList::clear() {
  denies->clear();
  allows->clear();
  inheritedDenies->clear();
  inheritedAllows->clear();
}

// ---- SecurityDescriptor ---------------------------------------------------

SecurityDescriptor::SecurityDescriptor(uint16_t revision_, uint16_t control_)
    : populated(POPULATED_REVISION | POPULATED_CONTROL), revision(revision_), control(control_) {}

SecurityDescriptor::SecurityDescriptor(uint16_t revision_, uint16_t control_, const SID& owner_,
                                       const SID& group_, const ACList* sacl_, const ACList* dacl_)
    : populated(POPULATED_REVISION | POPULATED_CONTROL), revision(revision_), control(control_) {
  setOwner(owner_);
  setGroup(group_);
  if (sacl_ != nullptr) setSacl(*sacl_);
  if (dacl_ != nullptr) setDacl(*dacl_);
}

SecurityDescriptor::~SecurityDescriptor() {}

const SID& SecurityDescriptor::getOwner() const { return owner; }

void SecurityDescriptor::setOwner(const SID& sid) {
  owner = sid;
  populated |= POPULATED_OWNER;
}

const SID& SecurityDescriptor::getGroup() const { return group; }

void SecurityDescriptor::setGroup(const SID& sid) {
  group = sid;
  populated |= POPULATED_GROUP;
}

ACList& SecurityDescriptor::getDacl() { return dacl; }

void SecurityDescriptor::setDacl(const ACList& list) {
  dacl = list;
  populated |= POPULATED_DACL;
}

void SecurityDescriptor::setDacl(ACList& list) { setDacl(static_cast<const ACList&>(list)); }

void SecurityDescriptor::clearDacl() {
  if (dacl.aceCount() != 0) dacl.clear();
}

ACList& SecurityDescriptor::getSacl() { return sacl; }

void SecurityDescriptor::setSacl(const ACList& list) {
  sacl = list;
  populated |= POPULATED_SACL;
}

bool SecurityDescriptor::hasAllowFor(const SID& sid, const void* guid) const {
  return findObjectACE(dacl.allows, sid, guid) || findObjectACE(dacl.inheritedAllows, sid, guid);
}

bool SecurityDescriptor::hasDenyFor(const SID& sid, const void* guid) const {
  return findObjectACE(dacl.denies, sid, guid) || findObjectACE(dacl.inheritedDenies, sid, guid);
}

bool SecurityDescriptor::findObjectACE(const ACEListPtr& list, const SID& sid,
                                       const void* guid) const {
  if (!list) return false;
  for (const ACEntry& e : *list) {
    if (!e.isObjectACE() || e.sid.bytes() != sid.bytes()) continue;
    if (std::memcmp(e.objectType, guid, 16) == 0 || std::memcmp(e.inheritedObjectType, guid, 16) == 0)
      return true;
  }
  return false;
}

uint32_t SecurityDescriptor::size() const {
  uint32_t n = SD_HEADER_SIZE + owner.size() + group.size();
  if (dacl.aceCount() != 0) n += dacl.size();
  if (sacl.aceCount() != 0) n += sacl.size();
  return n;
}

void SecurityDescriptor::marshal(NetBuf& buf) {
  const uint32_t p = buf.getOffset();
  buf.putUint16(revision);
  buf.putUint16(control);
  // The four offsets, each written (0 or its value) below.
  for (int i = 0; i < 4; ++i) buf.putUint32(0);
  uint32_t next = SD_HEADER_SIZE;
  if ((control & SE_DACL_PRESENT) && dacl.aceCount() != 0) {
    buf.putUint32At(next, p + 16);
    dacl.marshal(buf);
    next += dacl.size();
  }
  if ((control & SE_SACL_PRESENT) && sacl.aceCount() != 0) {
    buf.putUint32At(next, p + 12);
    sacl.marshal(buf);
    next += sacl.size();
  }
  if (!group.isEmpty()) {
    buf.putUint32At(next, p + 8);
    buf.putSID(group);
    next += group.size();
  }
  if (!owner.isEmpty()) {
    buf.putUint32At(next, p + 4);
    buf.putSID(owner);
  }
}

void SecurityDescriptor::unmarshal(NetBuf& buf) {
  const uint32_t p = buf.getOffset();
  revision = buf.getUint16() & 0xff;
  populated |= POPULATED_REVISION;
  control = buf.getUint16();
  populated |= POPULATED_CONTROL;

  const uint32_t ownerOffset = buf.getUint32();
  if (ownerOffset != 0) {
    moveToPart(buf, p, ownerOffset);
    setOwner(buf.getSID());
    buf.setCursor(p + 8);
  }
  const uint32_t groupOffset = buf.getUint32();
  if (groupOffset != 0) {
    moveToPart(buf, p, groupOffset);
    setGroup(buf.getSID());
    buf.setCursor(p + 12);
  }
  const uint32_t saclOffset = buf.getUint32();
  if ((control & SE_SACL_PRESENT) && saclOffset != 0) {
    moveToPart(buf, p, saclOffset);
    ACList list;
    list.unmarshal(buf);
    setSacl(list);
    buf.setCursor(p + 16);
  }
  const uint32_t daclOffset = buf.getUint32();
  if ((control & SE_DACL_PRESENT) && daclOffset != 0) {
    moveToPart(buf, p, daclOffset);
    ACList list;
    list.unmarshal(buf);
    setDacl(list);
  }
  populated = 0;
}

void SecurityDescriptor::marshalOverBytes(const void* bytes, size_t length) {
  NetBuf scratch;
  scratch.putBytes(bytes, length);
  scratch.setCursor(0);
  marshal(scratch);
}

void SecurityDescriptor::unmarshalBytes(const void* bytes, size_t n) {
  NetBuf buf;
  buf.setByteOrder(1);
  buf.setAlignment(1);
  buf.putBytes(bytes, n);
  buf.setCursor(0);
  unmarshal(buf);
}

void SecurityDescriptor::dump() const {
  VORN_LOG(logger(), Logger::DEBUG, "SecurityDescriptor: Populated = 0x%x  Revision=0x%x  Type=0x%x\n",
           populated & 0xf, revision, control);
  if (!owner.isEmpty()) VORN_LOG(logger(), Logger::DEBUG, "    Owner = %s\n", owner.toEscapedString().c_str());
  if (!group.isEmpty()) VORN_LOG(logger(), Logger::DEBUG, "    Group = %s\n", group.toEscapedString().c_str());
  if (dacl.aceCount() != 0) dacl.dump();
  if (sacl.aceCount() != 0) sacl.dump();
}

}  // namespace vorn
