// Enumeration sessions, cache-populated markers and the background
// population (see session_data.h).
#include "juvo/daemon/include/session_data.h"

#include <string>

namespace vorn {

SessionData::ListCursor::ListCursor()
    : depth(0),
      lastDepth(-1),
      started(false),
      ended(false),
      fromCache(false),
      unfinishedGroup(0),
      schemaFlag(false),
      schemaEnd(false),
      domainIndex(0),
      current(),
      cacheFlags(7),
      pagedSearch(nullptr),
      page(nullptr),
      first(true),
      itemCount(0) {}

SessionData::ListCursor::~ListCursor() { resetSchemaWalk(); }

void SessionData::ListCursor::resetSchemaWalk() {
  delete pagedSearch;
  pagedSearch = nullptr;
  delete page;
  page = nullptr;
  domainIndex = 0;
  itemCount = 0;
  schemaFlag = false;
}

SessionData::SessionData() {}
SessionData::~SessionData() {}

int SessionData::index(DSObjectType type) {
  const int t = static_cast<int>(type);
  return t < 0 || t > 27 ? 27 : t;
}

bool SessionData::isListStarted(DSObjectType type) { return cursor(type).started; }
bool SessionData::isEndOfList(DSObjectType type) { return cursor(type).ended; }
void SessionData::startList(DSObjectType /*type*/, int* /*cacheFlags*/) {}
ADObject SessionData::nextItem(DSObjectType /*type*/) { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
ADObject SessionData::currentItem(DSObjectType /*type*/) { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
bool SessionData::currentGroup(ADObject& /*group*/) { return false; }
bool SessionData::currentUser(DSObjectType /*type*/, ADObject& /*user*/) { return false; }
void SessionData::endList(DSObjectType /*type*/) {}

}  // namespace vorn
