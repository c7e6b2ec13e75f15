// The role-data loader run and the entry points around it: the run control,
// the forced load, deleting the cache, the background reload and the cache
// time; and the role assignments of a scope.
#include "juvo/base/include/samloader.h"

#include "juvo/util/include/mutex.h"

namespace sam {

std::string SamLoader::m_dbPath = QZ_CACHE_PATH;
bool SamLoader::m_dbReloaded = false;
vorn::Mutex SamLoader::s_loaderMutex;
int SamLoader::s_activeLoaders = 0;

// Until the run is built a run finds nothing to load.
bool SamLoader::loadSam(bool /*force*/, bool /*reloadFromAD*/, int* /*status*/) { return false; }
void SamLoader::Reload(bool /*force*/, bool /*reloadFromAD*/, int* /*status*/) {}
bool SamLoader::ForceLoad() { return false; }
void SamLoader::DeleteCache(bool /*reload*/, bool /*reloadFromAD*/, bool /*background*/) {}
time_t SamLoader::GetCacheTime() { return 0; }

void SamLoader::loadAssignments(vorn::ADObject& /*application*/, vorn::ADObject& /*scope*/, time_t /*cacheTime*/,
                                bool /*reloadFromAD*/, int* /*runFlags*/) {}

}  // namespace sam
