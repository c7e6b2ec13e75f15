# Sources of the audit NSS module, shared by its 64-bit build (nss/) and its
# i386 build (m32/): the module, the collector query unit, the audit-level
# policy, and the client context with its cleanup registry, container test and
# log buffer, compiled from lib/client_common for the audit collector.
set(NSS_PELQUIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nss_props.c
  ${CMAKE_CURRENT_LIST_DIR}/nss_local.c
  ${CMAKE_CURRENT_LIST_DIR}/nsslam_common.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/zorqfw/nss_query_daemon.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/zorqfw/pq_auditlevel.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/client_common/client_context.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/client_common/cleanup.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/client_common/container.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/client_common/logbuffer.c)
# Selects the collector's build of the client context (and the texts that
# name the collector) in these sources and in every source that uses them.
set(NSS_PELQUIN_DEFINITIONS CLIENT_CONTEXT_COLLECTOR)
