// The background rebuild of the role cache: a de-duplicated task on the
// second background time queue that runs the role loader's reload, and the
// join the loader's log lines use.
#ifndef JUVO_BASE_INCLUDE_CACHERELOAD_H_
#define JUVO_BASE_INCLUDE_CACHERELOAD_H_

#include <time.h>

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/runqueue.h"

namespace sam {

class CacheReload : public vorn::RandomDelayQueueAble {
 public:
  // A task due at due that reloads with the two flags; its key names the
  // origin and the flags, so equal requests replace each other in a queue.
  CacheReload(const std::string& origin, time_t due, bool force, bool reloadFromAD);
  static boost::shared_ptr<CacheReload> create(const std::string& origin, time_t due, bool force,
                                               bool reloadFromAD);

  // The role loader's reload with the task's flags.
  void run() override;
  bool isDeDupable() override;
  // "qzCacheReload: " origin " force:" 0|1 " reloadFromAD:" 0|1
  const std::string& getKey() override;

  bool force() const { return m_force; }
  bool reloadFromAD() const { return m_reloadFromAD; }

 private:
  bool m_force;
  bool m_reloadFromAD;
  std::string m_key;
};

}  // namespace sam

namespace vorn {

// The texts in order with separator between neighbours; "" for none.
std::string joinStrings(const std::vector<std::string>& texts, const std::string& separator);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_CACHERELOAD_H_
