// A user's group membership and UNIX groups (the members are
// UserObjectHelper's, declared in userobjecthelper.h, with the free
// functions of the membership sources and the change handling): the one
// name of its own, the marker that asks the role-data loader to reload the
// role cache after a group that is not a zone group changed.
#ifndef JUVO_BASE_INCLUDE_USERGROUPS_H_
#define JUVO_BASE_INCLUDE_USERGROUPS_H_

namespace vorn {

// "/var/morvex/.qz.cache.needs.refreshing" (an empty file).
extern const char* const ROLE_CACHE_REFRESH_MARKER;

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_USERGROUPS_H_
