// The process-wide switch that turns the agent's directory cache off: the
// object cache and the GUID indexes read it before they touch a cache file.
// It is set by configuration ("kelvard.cache.disable") or because a cache
// file failed.
#ifndef JUVO_BASE_INCLUDE_NOCACHEMODE_H_
#define JUVO_BASE_INCLUDE_NOCACHEMODE_H_

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

namespace vorn {

class NoCacheMode {
 public:
  NoCacheMode();
  virtual ~NoCacheMode();
  NoCacheMode(const NoCacheMode&) = delete;
  NoCacheMode& operator=(const NoCacheMode&) = delete;

  // Turns the cache off after a failure; logs WARN "Disabling the agent
  // directory cache" on every call.
  void set() EXCLUDES(m_mutex);
  // Takes the switch from "kelvard.cache.disable" ("true", "yes", "1" after
  // lower-casing disable); logs INFO "%s the agent directory cache" when the
  // flag changes.
  void reset() EXCLUDES(m_mutex);
  bool isSet() EXCLUDES(m_mutex);

 private:
  Mutex m_mutex;
  bool m_disabled GUARDED_BY(m_mutex);
};

extern NoCacheMode gNoCacheMode;

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_NOCACHEMODE_H_
