/* Whether the calling process runs inside a container: one rule for every
 * local RPC client, the audit NSS module's own build included. */
#ifndef LIB_CLIENT_COMMON_INCLUDE_CONTAINER_H_
#define LIB_CLIENT_COMMON_INCLUDE_CONTAINER_H_

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when one of the process's control groups (/proc/self/cgroup) is a
 * container's ("/docker/" or "/system.slice/docker-"), else 0, also when the
 * file cannot be read. */
int IsDockerContainer(void);

#ifdef __cplusplus
}
#endif

#endif /* LIB_CLIENT_COMMON_INCLUDE_CONTAINER_H_ */
