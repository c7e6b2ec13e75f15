// The SMB exception classes are declared complete in their header; this unit
// gives them a home in the library.
#include "smb/client/include/smbexception.h"
