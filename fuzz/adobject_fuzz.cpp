// A directory object over arbitrary serialised bytes: lazy lookups, removal in
// place, the sequential reader and the dump must stay inside the bytes and
// fail only with the damaged-bytes exception; whatever unpacks cleanly must
// serialise again into bytes that read back to the same attributes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// An object over a malloc copy of the bytes, owned by the object.
vorn::ADObject overCopy(const char* bytes, size_t size) {
  char* p = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(p, bytes, size);
  return vorn::ADObject(size, p, true, nullptr);
}

// The names of the attributes that o holds in memory.
std::vector<std::string> names(vorn::ADObject& o) {
  std::vector<std::string> out;
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) out.push_back(it->first);
  return out;
}

// Every attribute of a fully unpacked object, serialised afresh, reads back equal.
void checkRoundTrip(vorn::ADObject& o) {
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) it->second.m_serialClean = false;
  vorn::ADSerializer* s = o.getSerialized();
  vorn::ADObject back = overCopy(s->get(), s->len());
  back.deSerialize(false);  // a writer's bytes never fail
  require(back.size() == o.size());
  // Compared by the names as stored: operator[] would map a stored "CN" to cn.
  vorn::ADObjectIterator theirs = back.begin();
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it, ++theirs) {
    require(theirs->first == it->first);
    require(theirs->second == it->second);
  }
  require(back.guid() == o.guid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  static const char* const probes[] = {"cn", "objectClass", "_dn", "zeta", "", "CN", "uSNChanged"};

  // Lookups one attribute at a time, then removal, on the bytes as given.
  {
    vorn::ADObject o = overCopy(bytes, size);
    std::ostringstream sink;
    for (const char* name : probes) {
      try {
        o.attributeExists(name, true);
        (void)o[name];
      } catch (const vorn::BadDataException&) {
      }
    }
    try {
      o.sdump(sink);
    } catch (const vorn::BadDataException&) {
    }
    for (const char* name : probes) {
      try {
        o.erase(name);
      } catch (const vorn::BadDataException&) {
      }
    }
    try {
      o.deSerialize(false);
      checkRoundTrip(o);
    } catch (const vorn::BadDataException&) {
    }
    try {
      o.dump(sink);
    } catch (const vorn::BadDataException&) {
    }
  }

  // The whole object unpacked first, then every name it holds looked up and
  // removed again from the bytes.
  {
    vorn::ADObject o = overCopy(bytes, size);
    std::vector<std::string> held;
    try {
      o.deSerialize(false);
      held = names(o);
    } catch (const vorn::BadDataException&) {
    }
    vorn::ADObject lazy = overCopy(bytes, size);
    for (const std::string& name : held) {
      try {
        (void)lazy[name];
        lazy.erase(name);
      } catch (const vorn::BadDataException&) {
      }
    }
    // Removal either refused the bytes or left a layout that still reads.
    if (!held.empty()) lazy.deSerialize(false);
    std::ostringstream sink;
    try {
      lazy.dump(sink);
    } catch (const vorn::BadDataException&) {
    }
  }
  return 0;
}
