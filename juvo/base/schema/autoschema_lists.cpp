// vorn::AutoSchema: allow lists and scope markers, enumeration and
// population, group member lists. Until they are built these answer as a
// zone without lists, markers or enumeration.
#include "juvo/base/include/autoschema.h"

#include "juvo/base/include/varedarbinding.h"
#include "juvo/util/include/error_util.h"

namespace vorn {

Mutex AutoSchema::gAutoMarkerAccess;

void AutoSchema::populateUsers(const ValueList& /*users*/, const ValueList& /*groups*/) {}
void AutoSchema::populateGroups(const ValueList& /*groups*/) {}

bool AutoSchema::isObjectAllowed(ADObject& /*object*/, int* /*cacheOps*/) { return true; }
bool AutoSchema::isObjectAllowed(ADObject& /*object*/, int* /*cacheOps*/, std::list<std::string>& /*sids*/) {
  return true;
}
bool AutoSchema::isObjectInList(ADObject& /*object*/, const ValueList& /*names*/) { return false; }
bool AutoSchema::isObjectInGroupList(ADObject& /*user*/, const ValueList& /*groupNames*/, int* /*cacheOps*/) {
  return false;
}
ADObject AutoSchema::initMarkerObject(const Guid& /*guid*/, const std::string& /*filter*/) { return ADObject(); }
ADObject AutoSchema::getScopeMarker(int /*scopeType*/, bool /*create*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
ADObject AutoSchema::getScopeMarkerForCategory(const std::string& /*category*/, bool /*create*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
int AutoSchema::getUsersInGroup(ADObject& /*group*/, int* /*cacheOps*/, std::set<std::string>& /*sids*/,
                                bool /*collect*/, int /*limit*/) {
  return 0;
}

void AutoSchema::populateCache(DSObjectType type, const std::string& extra) { ZAVSchema::populateCache(type, extra); }
ADObject AutoSchema::nextItem(SessionData* session, DSObjectType type) { return ZAVSchema::nextItem(session, type); }
ADObject AutoSchema::currentItem(SessionData* session, DSObjectType type) {
  return ZAVSchema::currentItem(session, type);
}
bool AutoSchema::refreshGroupMembers(ADObject& /*group*/) { return false; }
VARedarBinding* AutoSchema::getEnumerationBind(int /*index*/) {
  VORN_THROW(DomainNotFoundException, 0, "No more domains");
}
VARedarBinding* AutoSchema::getEnumerationBind(int index, DSObjectType /*type*/) { return getEnumerationBind(index); }
std::string AutoSchema::getEnumerationBase(DSObjectType /*type*/, int /*index*/) { return std::string(); }
ADObject AutoSchema::getEnumerationObject(ADObject& /*object*/, const std::string& /*category*/, int* /*cacheOps*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}
void AutoSchema::flushScopeMarkers() {}
bool AutoSchema::isObjectAllowed(ADObject& /*object*/, int /*kind*/) { return true; }

}  // namespace vorn
