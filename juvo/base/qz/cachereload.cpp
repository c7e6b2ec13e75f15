#include "juvo/base/include/cachereload.h"

#include <boost/make_shared.hpp>

#include "juvo/base/include/zonehier.h"

namespace sam {

namespace {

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
