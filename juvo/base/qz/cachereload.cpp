#include "juvo/base/include/cachereload.h"

#include <boost/make_shared.hpp>

#include "juvo/base/include/zonehierarchy.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"

namespace sam {

namespace {

const vorn::LoggerPtr& markerLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("sam.loader.marker");
  return l;
}

const char* flagText(bool flag) { return flag ? "1" : "0"; }

}  // namespace

CacheReload::CacheReload(const std::string& origin, time_t due, bool force, bool reloadFromAD)
    : m_force(force),
      m_reloadFromAD(reloadFromAD),
      m_key("qzCacheReload: " + origin + " force:" + flagText(force) + " reloadFromAD:" + flagText(reloadFromAD)) {
  setTime(due);
}

boost::shared_ptr<CacheReload> CacheReload::create(const std::string& origin, time_t due, bool force,
                                                   bool reloadFromAD) {
  return boost::make_shared<CacheReload>(origin, due, force, reloadFromAD);
}

void CacheReload::run() { SamLoader::Reload(m_force, m_reloadFromAD, nullptr); }

bool CacheReload::isDeDupable() { return true; }

const std::string& CacheReload::getKey() { return m_key; }

void SamLoader::ScheduleBGRefresh(const std::string& name, time_t due, bool force, bool reloadFromAD) {
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return;
  boost::shared_ptr<CacheReload> task = CacheReload::create(name, due, force, reloadFromAD);
  VORN_LOG(markerLogger(), vorn::Logger::DEBUG, "schedule background qz %sreload", force ? "force " : "");
  queue->post(task);
}

}  // namespace sam

namespace vorn {

std::string joinStrings(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

}  // namespace vorn
