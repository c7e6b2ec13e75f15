// Small SAMR stubs for the DCE/RPC client's DC test and benchmark: the
// request stubs of the calls a lookup in the domain makes (connect, the
// domains' list, domain lookup, open, lookups by name and by RID) and readers of their answers'
// handles, SIDs and names.
#ifndef TESTS_SUPPORT_SAMR_STUB_TESTING_H_
#define TESTS_SUPPORT_SAMR_STUB_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "juvo/util/include/netbuf.h"

namespace samr_stub_testing {

const uint16_t kConnect2 = 57;
const uint16_t kLookupDomain = 5;
const uint16_t kEnumDomains = 6;
const uint16_t kOpenDomain = 7;
const uint16_t kLookupNames = 17;
const uint16_t kLookupIds = 18;
const uint16_t kClose = 1;
const uint32_t kMaximumAllowed = 0x02000000;

using Handle = std::vector<uint8_t>;

// An RPC_UNICODE_STRING's head; its characters follow as a deferred referent.
inline void putStringHead(vorn::NetBuf& stub, const std::string& s, uint32_t referent) {
  stub.putUint16(static_cast<uint16_t>(s.size() * 2));
  stub.putUint16(static_cast<uint16_t>(s.size() * 2));
  stub.putUint32(referent);
}
inline void putStringBody(vorn::NetBuf& stub, const std::string& s) {
  stub.putUint32(static_cast<uint32_t>(s.size()));
  stub.putUint32(0);
  stub.putUint32(static_cast<uint32_t>(s.size()));
  for (char c : s) stub.putUint16(static_cast<uint8_t>(c));
  while (stub.getLength() % 4) stub.putUint8(0);
}
// The characters of a deferred string; start is the stub's first byte (for
// the alignment that follows).
inline std::string getStringBody(vorn::NetBuf& r, uint32_t start) {
  r.getUint32();
  r.getUint32();
  const uint32_t n = r.getUint32();
  std::string s;
  for (uint32_t i = 0; i < n; ++i) s += static_cast<char>(r.getUint16());
  while ((r.getOffset() - start) % 4) r.getUint8();
  return s;
}

// SamrConnect2 without a server name.
inline void connect2(vorn::NetBuf& stub) {
  stub.putUint32(0);
  stub.putUint32(kMaximumAllowed);
}
// SamrEnumerateDomainsInSamServer from the start, without a size limit.
inline void enumDomains(vorn::NetBuf& stub, const Handle& server) {
  stub.putBytes(server.data(), 20);
  stub.putUint32(0);
  stub.putUint32(0xFFFFFFFF);
}
// SamrLookupDomainInSamServer of name.
inline void lookupDomain(vorn::NetBuf& stub, const Handle& server, const std::string& name) {
  stub.putBytes(server.data(), 20);
  putStringHead(stub, name, 0x00020000);
  putStringBody(stub, name);
}
// SamrOpenDomain of the domain with the SID (wire form).
inline void openDomain(vorn::NetBuf& stub, const Handle& server, const std::vector<uint8_t>& sid) {
  stub.putBytes(server.data(), 20);
  stub.putUint32(kMaximumAllowed);
  stub.putUint32(sid.size() > 1 ? sid[1] : 0);
  stub.putBytes(sid.data(), sid.size());
}
// SamrLookupNamesInDomain of one name.
inline void lookupName(vorn::NetBuf& stub, const Handle& domain, const std::string& name) {
  stub.putBytes(domain.data(), 20);
  stub.putUint32(1);
  stub.putUint32(1000);
  stub.putUint32(0);
  stub.putUint32(1);
  putStringHead(stub, name, 0x00020000);
  putStringBody(stub, name);
}
// SamrLookupIdsInDomain of the RIDs.
inline void lookupRids(vorn::NetBuf& stub, const Handle& domain, const std::vector<uint32_t>& rids) {
  stub.putBytes(domain.data(), 20);
  stub.putUint32(static_cast<uint32_t>(rids.size()));
  stub.putUint32(1000);
  stub.putUint32(0);
  stub.putUint32(static_cast<uint32_t>(rids.size()));
  for (uint32_t rid : rids) stub.putUint32(rid);
}

// A 20-byte handle answered, and the status behind it in *status.
inline Handle readHandle(vorn::NetBuf& r, uint32_t* status) {
  const uint8_t* h = r.getBytes(20);
  Handle handle(h, h + 20);
  *status = r.getUint32();
  return handle;
}
// The SID of SamrLookupDomainInSamServer's answer (empty when none).
inline std::vector<uint8_t> readSid(vorn::NetBuf& r) {
  if (r.getUint32() == 0) return std::vector<uint8_t>();
  const uint32_t count = r.getUint32();
  const uint8_t* sid = r.getBytes(8 + 4 * count);
  return std::vector<uint8_t>(sid, sid + 8 + 4 * count);
}

// A SID as text, from its wire form (revision, count, authority, RIDs).
inline std::string sidText(const std::vector<uint8_t>& sid) {
  if (sid.size() < 8) return std::string();
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
  std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
  for (size_t at = 8; at + 4 <= sid.size(); at += 4)
    text += "-" + std::to_string(sid[at] | sid[at + 1] << 8 | sid[at + 2] << 16 |
                                 static_cast<uint32_t>(sid[at + 3]) << 24);
  return text;
}

}  // namespace samr_stub_testing

#endif  // TESTS_SUPPORT_SAMR_STUB_TESTING_H_
