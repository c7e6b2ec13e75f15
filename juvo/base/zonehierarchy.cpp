// The zone hierarchy's header is the lower layers' way up to the zones; its
// members are built in base/objecthelper/zonehier and zonehieruser, the role
// loader's in base/qz/samloader.
#include "juvo/base/include/zonehierarchy.h"
