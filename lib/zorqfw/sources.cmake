# Sources of the support library, shared by its 64-bit build (here) and its
# i386 build (m32/).
set(ZORQFW_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/log.c
  ${CMAKE_CURRENT_LIST_DIR}/misc.c
  ${CMAKE_CURRENT_LIST_DIR}/zproperties2.c)
