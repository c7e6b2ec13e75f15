# The words of juvo/subsystems.cmake, and the reading of it. Included by
# juvo/CMakeLists.txt (which builds one object library per subsystem from it)
# and by the layering check (tests/layering/layering_check.cmake, run with
# cmake -P), so both read the manifest the same way.
#
# A unit is named by its path below its folder root without extension and
# without the include/ folder: "util/log" is juvo/util/log.cpp with
# juvo/util/include/log.h, "base/binding/adbind" is
# juvo/base/binding/adbind.cpp with juvo/base/include/adbind.h,
# "ldap-ext/cldap" is ldap-ext/cldap.cpp with ldap-ext/cldap.h. The folder
# root is juvo/ when juvo/ has a folder of the unit's first name, else the
# repository root. A unit may be a header alone.
#
# Everything is kept in global properties, so that the commands work in a
# project and in script mode alike.

# juvo_subsystem(<number> <name> [MAY_INCLUDE <subsystem numbers and units>...]
#                UNITS <units>...)
# A subsystem and its units. MAY_INCLUDE names the subsystems (by number)
# whose units any unit of this one may include, and single units of other
# subsystems that it may include besides.
function(juvo_subsystem number name)
  cmake_parse_arguments(A "" "" "MAY_INCLUDE;UNITS" ${ARGN})
  if(NOT number MATCHES "^[0-9]+$")
    message(FATAL_ERROR "juvo/subsystems.cmake: subsystem \"${number}\" must be named by its number")
  endif()
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "juvo/subsystems.cmake: subsystem ${number}: unexpected \"${A_UNPARSED_ARGUMENTS}\"")
  endif()
  get_property(known GLOBAL PROPERTY JUVO_SUBSYSTEMS)
  if(number IN_LIST known)
    message(FATAL_ERROR "juvo/subsystems.cmake: subsystem ${number} is listed twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY JUVO_SUBSYSTEMS ${number})
  set_property(GLOBAL PROPERTY JUVO_SUBSYSTEM_${number}_NAME "${name}")
  set_property(GLOBAL PROPERTY JUVO_SUBSYSTEM_${number}_MAY_INCLUDE ${A_MAY_INCLUDE})
  set_property(GLOBAL PROPERTY JUVO_SUBSYSTEM_${number}_UNITS ${A_UNITS})
  foreach(unit ${A_UNITS})
    get_property(other GLOBAL PROPERTY JUVO_UNIT_${unit}_SUBSYSTEM)
    if(other)
      message(FATAL_ERROR "juvo/subsystems.cmake: unit ${unit} is listed in subsystems ${other} and ${number}")
    endif()
    set_property(GLOBAL PROPERTY JUVO_UNIT_${unit}_SUBSYSTEM ${number})
    set_property(GLOBAL APPEND PROPERTY JUVO_UNITS ${unit})
  endforeach()
endfunction()

# juvo_seam(<unit> FOR <subsystem numbers and units>...)
# The header of a higher subsystem's own class through which lower
# subsystems call up into it; FOR names who may include it.
function(juvo_seam unit)
  cmake_parse_arguments(A "" "" "FOR" ${ARGN})
  if(NOT A_FOR OR A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "juvo/subsystems.cmake: seam ${unit} needs FOR and the subsystems or units that use it")
  endif()
  set_property(GLOBAL APPEND PROPERTY JUVO_SEAMS ${unit})
  set_property(GLOBAL PROPERTY JUVO_SEAM_${unit}_FOR ${A_FOR})
endfunction()

# juvo_edge(<from unit> <to unit> WHY "<reason>")
# One include edge against the subsystem order that the design makes on
# purpose.
function(juvo_edge from to)
  cmake_parse_arguments(A "" "WHY" "" ${ARGN})
  if(A_WHY STREQUAL "" OR A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "juvo/subsystems.cmake: edge ${from} -> ${to} needs WHY and one line of reason")
  endif()
  set_property(GLOBAL APPEND PROPERTY JUVO_EDGES "${from}>${to}")
  set_property(GLOBAL PROPERTY JUVO_EDGE_${from}>${to}_WHY "${A_WHY}")
endfunction()

# juvo_target(<target> UNITS <units>... [OUTSIDE_LIBJUVO])
# A library target built from listed units besides libjuvo. With
# OUTSIDE_LIBJUVO its units are built there only, never into libjuvo.
function(juvo_target target)
  cmake_parse_arguments(A "OUTSIDE_LIBJUVO" "" "UNITS" ${ARGN})
  if(NOT A_UNITS OR A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "juvo/subsystems.cmake: target ${target} needs UNITS")
  endif()
  set_property(GLOBAL APPEND PROPERTY JUVO_TARGETS ${target})
  set_property(GLOBAL PROPERTY JUVO_TARGET_${target}_UNITS ${A_UNITS})
  if(A_OUTSIDE_LIBJUVO)
    set_property(GLOBAL APPEND PROPERTY JUVO_OUTSIDE_LIBJUVO ${A_UNITS})
  endif()
endfunction()

# The folder trees whose sources and headers are units, below the repository
# root; each file there must belong to a listed unit. krb5-ext/modules/ holds
# the Kerberos library's plug-in modules, plain C targets of their own that
# include nothing of the library.
set(JUVO_UNIT_TREES juvo smb ldap-ext krb5-ext)
set(JUVO_UNIT_TREES_EXCLUDED "^krb5-ext/modules/")

# The folder root of a unit, relative to the repository root ("juvo/" or "").
function(juvo_unit_root out srcdir unit)
  string(REGEX MATCH "^[^/]+" first "${unit}")
  if(IS_DIRECTORY "${srcdir}/juvo/${first}")
    set(${out} "juvo/" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Reads the manifest: checks its names against one another, finds every
# unit's files (JUVO_UNIT_<unit>_SOURCES and _HEADERS, paths relative to the
# repository root; JUVO_FILE_<path>_UNIT the other way) and fails on a file of
# the unit trees that no unit owns.
function(juvo_read_manifest srcdir)
  get_property(units GLOBAL PROPERTY JUVO_UNITS)
  get_property(subsystems GLOBAL PROPERTY JUVO_SUBSYSTEMS)
  set(errors "")

  foreach(n ${subsystems})
    get_property(allowed GLOBAL PROPERTY JUVO_SUBSYSTEM_${n}_MAY_INCLUDE)
    foreach(a ${allowed})
      if(NOT a IN_LIST subsystems AND NOT a IN_LIST units)
        string(APPEND errors "  subsystem ${n} may include \"${a}\", which is no listed subsystem or unit\n")
      endif()
    endforeach()
  endforeach()
  get_property(seams GLOBAL PROPERTY JUVO_SEAMS)
  foreach(seam ${seams})
    if(NOT seam IN_LIST units)
      string(APPEND errors "  seam ${seam} is no listed unit\n")
    endif()
    get_property(users GLOBAL PROPERTY JUVO_SEAM_${seam}_FOR)
    foreach(a ${users})
      if(NOT a IN_LIST subsystems AND NOT a IN_LIST units)
        string(APPEND errors "  seam ${seam} is for \"${a}\", which is no listed subsystem or unit\n")
      endif()
    endforeach()
  endforeach()
  get_property(edges GLOBAL PROPERTY JUVO_EDGES)
  foreach(edge ${edges})
    string(REPLACE ">" ";" pair "${edge}")
    foreach(u ${pair})
      if(NOT u IN_LIST units)
        string(REPLACE ">" " -> " shown "${edge}")
        string(APPEND errors "  edge ${shown} names ${u}, which is no listed unit\n")
      endif()
    endforeach()
  endforeach()
  get_property(targets GLOBAL PROPERTY JUVO_TARGETS)
  foreach(t ${targets})
    get_property(tunits GLOBAL PROPERTY JUVO_TARGET_${t}_UNITS)
    foreach(u ${tunits})
      if(NOT u IN_LIST units)
        string(APPEND errors "  target ${t} is built from ${u}, which is listed under no subsystem\n")
      endif()
    endforeach()
  endforeach()

  foreach(unit ${units})
    juvo_unit_root(root "${srcdir}" "${unit}")
    get_filename_component(dir "${unit}" DIRECTORY)
    get_filename_component(stem "${unit}" NAME)
    set(sources "")
    foreach(ext cpp c)
      if(EXISTS "${srcdir}/${root}${unit}.${ext}")
        list(APPEND sources "${root}${unit}.${ext}")
      endif()
    endforeach()
    # Beside the source, in its folder's include/, or in the include/ of the
    # folder above (juvo/base/include/ for juvo/base/binding/).
    set(candidates "${root}${unit}.h")
    if(dir)
      list(APPEND candidates "${root}${dir}/include/${stem}.h")
      get_filename_component(parent "${dir}" DIRECTORY)
      if(parent)
        list(APPEND candidates "${root}${parent}/include/${stem}.h")
      endif()
    endif()
    set(headers "")
    foreach(h ${candidates})
      if(EXISTS "${srcdir}/${h}")
        list(APPEND headers "${h}")
      endif()
    endforeach()
    if(NOT sources AND NOT headers)
      string(APPEND errors "  unit ${unit} has no file: no ${root}${unit}.cpp, .c or .h, no header in an include/ folder\n")
    endif()
    foreach(f ${sources} ${headers})
      get_property(owner GLOBAL PROPERTY JUVO_FILE_${f}_UNIT)
      if(owner)
        string(APPEND errors "  ${f} belongs to both ${owner} and ${unit}\n")
      endif()
      set_property(GLOBAL PROPERTY JUVO_FILE_${f}_UNIT ${unit})
    endforeach()
    set_property(GLOBAL PROPERTY JUVO_UNIT_${unit}_SOURCES ${sources})
    set_property(GLOBAL PROPERTY JUVO_UNIT_${unit}_HEADERS ${headers})
  endforeach()

  # A new file must be listed before it is built.
  set(patterns "")
  foreach(tree ${JUVO_UNIT_TREES})
    list(APPEND patterns "${srcdir}/${tree}/*.cpp" "${srcdir}/${tree}/*.c" "${srcdir}/${tree}/*.h")
  endforeach()
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE present RELATIVE "${srcdir}" ${patterns})
  else()
    file(GLOB_RECURSE present RELATIVE "${srcdir}" CONFIGURE_DEPENDS ${patterns})
  endif()
  list(SORT present)
  foreach(f ${present})
    if(f MATCHES "${JUVO_UNIT_TREES_EXCLUDED}")
      continue()
    endif()
    get_property(owner GLOBAL PROPERTY JUVO_FILE_${f}_UNIT)
    if(NOT owner)
      string(APPEND errors "  ${f} belongs to no unit of juvo/subsystems.cmake: list its unit under its subsystem\n")
    endif()
  endforeach()

  if(errors)
    message(FATAL_ERROR "juvo/subsystems.cmake does not match the source tree:\n${errors}")
  endif()
endfunction()

# The sources of a subsystem's units that libjuvo is built from.
function(juvo_subsystem_sources out number)
  get_property(units GLOBAL PROPERTY JUVO_SUBSYSTEM_${number}_UNITS)
  get_property(outside GLOBAL PROPERTY JUVO_OUTSIDE_LIBJUVO)
  set(sources "")
  foreach(unit ${units})
    if(NOT unit IN_LIST outside)
      get_property(s GLOBAL PROPERTY JUVO_UNIT_${unit}_SOURCES)
      list(APPEND sources ${s})
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The sources of a target's units (juvo_target).
function(juvo_target_sources out target)
  get_property(units GLOBAL PROPERTY JUVO_TARGET_${target}_UNITS)
  set(sources "")
  foreach(unit ${units})
    get_property(s GLOBAL PROPERTY JUVO_UNIT_${unit}_SOURCES)
    list(APPEND sources ${s})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
