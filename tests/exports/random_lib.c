/* A library that, like the LDAP and UUID libraries, draws its numbers from
 * the C library's random-number functions and knows nothing of ours. */
#include <stdlib.h>

long exports_lib_random(void) { return random(); }

int exports_lib_rand(void) { return rand(); }

void exports_lib_srandom(unsigned seed) { srandom(seed); }
