# Sources of the audit NSS module, shared by its 64-bit build (nss/) and its
# i386 build (m32/): the module, the collector query unit, the audit-level
# policy, the container test and the client log buffer.
set(NSS_PELQUIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nss_context.c
  ${CMAKE_CURRENT_LIST_DIR}/nss_local.c
  ${CMAKE_CURRENT_LIST_DIR}/nsslam_common.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/zorqfw/nss_query_daemon.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/zorqfw/pq_auditlevel.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/client_common/container.c
  ${CMAKE_CURRENT_LIST_DIR}/../lib/client_common/logbuffer.c)
