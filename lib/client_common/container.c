/* The container test of the local RPC clients. Plain C with no other project
 * dependency, so that the audit NSS module builds this same source. */
#include "lib/client_common/include/container.h"

#include <stdio.h>
#include <string.h>

int IsDockerContainer(void) {
  FILE* f = fopen("/proc/self/cgroup", "r");
  if (f == NULL) return 0;
  char line[512];
  int found = 0;
  while (!found && fgets(line, sizeof(line), f) != NULL)
    found = strstr(line, "/docker/") != NULL || strstr(line, "/system.slice/docker-") != NULL;
  fclose(f);
  return found;
}
