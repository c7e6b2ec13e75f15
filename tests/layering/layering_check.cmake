# The include structure of the base library against juvo/subsystems.cmake:
# every project include ("...") of a listed unit's sources and headers is
# mapped to the unit that owns the included header, and each edge between two
# units that the manifest does not allow is reported as
#   unit -> unit (file:line)
# Also fails on a permission of the manifest that no include needs (a
# MAY_INCLUDE entry, a user of a seam, a declared edge), and when the manifest
# and the source tree disagree (a file no unit owns, a unit without files).
#
#   cmake [-DJUVO_SOURCE_DIR=<tree>] -P tests/layering/layering_check.cmake
cmake_minimum_required(VERSION 3.18)

if(NOT JUVO_SOURCE_DIR)
  get_filename_component(JUVO_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()
set(src "${JUVO_SOURCE_DIR}")

# The reading of the manifest is this repository's; the manifest and the
# sources are those of JUVO_SOURCE_DIR (the repository itself, or a test's
# small tree).
include("${CMAKE_CURRENT_LIST_DIR}/../../juvo/units.cmake")
include("${src}/juvo/subsystems.cmake")
juvo_read_manifest("${src}")

get_property(units GLOBAL PROPERTY JUVO_UNITS)
get_property(subsystems GLOBAL PROPERTY JUVO_SUBSYSTEMS)
get_property(seams GLOBAL PROPERTY JUVO_SEAMS)
get_property(edges GLOBAL PROPERTY JUVO_EDGES)

# Whether unit `from` may include unit `to`, and by which rule; the answer in
# ${out}: "same" (one subsystem), "may:<s>:<entry>" (an entry of subsystem
# s's MAY_INCLUDE; a subsystem number before a unit name), "seam:<seam>:<entry>"
# (an entry of the seam's FOR), "edge" (a declared edge), or empty.
function(allowed out from to)
  get_property(s GLOBAL PROPERTY JUVO_UNIT_${from}_SUBSYSTEM)
  get_property(t GLOBAL PROPERTY JUVO_UNIT_${to}_SUBSYSTEM)
  get_property(may GLOBAL PROPERTY JUVO_SUBSYSTEM_${s}_MAY_INCLUDE)
  get_property(seams GLOBAL PROPERTY JUVO_SEAMS)
  get_property(edges GLOBAL PROPERTY JUVO_EDGES)
  set(rule "")
  if(s STREQUAL t)
    set(rule "same")
  elseif(t IN_LIST may)
    set(rule "may:${s}:${t}")
  elseif(to IN_LIST may)
    set(rule "may:${s}:${to}")
  elseif("${from}>${to}" IN_LIST edges)
    set(rule "edge")
  elseif(to IN_LIST seams)
    get_property(users GLOBAL PROPERTY JUVO_SEAM_${to}_FOR)
    if(s IN_LIST users)
      set(rule "seam:${to}:${s}")
    elseif(from IN_LIST users)
      set(rule "seam:${to}:${from}")
    endif()
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

set(violations "")
set(pairs "")
set(used_edges "")
set(used_rules "")
set(edge_count 0)
set(file_count 0)
foreach(unit ${units})
  get_property(sources GLOBAL PROPERTY JUVO_UNIT_${unit}_SOURCES)
  get_property(headers GLOBAL PROPERTY JUVO_UNIT_${unit}_HEADERS)
  foreach(f ${sources} ${headers})
    math(EXPR file_count "${file_count} + 1")
    get_filename_component(fdir "${f}" DIRECTORY)
    file(READ "${src}/${f}" content)
    # The include lines, then the line number of each: the text before it is
    # searched for newlines (the content is never split into a list, as C
    # brackets and semicolons would break CMake's lists).
    string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*\"[^\"\n]*\"" found "${content}")
    set(rest "${content}")
    set(line 1)
    foreach(m IN LISTS found)
      string(FIND "${rest}" "${m}" pos)
      string(SUBSTRING "${rest}" 0 ${pos} before)
      string(REGEX MATCHALL "\n" newlines "${before}")
      list(LENGTH newlines k)
      math(EXPR line "${line} + ${k}")
      if(m MATCHES "^\n")
        math(EXPR line "${line} + 1")
      endif()
      string(LENGTH "${m}" mlen)
      math(EXPR cut "${pos} + ${mlen}")
      string(SUBSTRING "${rest}" ${cut} -1 rest)

      string(REGEX REPLACE ".*\"([^\"]*)\"$" "\\1" h "${m}")
      # Headers are named from the repository root; a name relative to the
      # including file is taken too.
      set(path "${h}")
      if(NOT EXISTS "${src}/${path}" AND EXISTS "${src}/${fdir}/${h}")
        get_filename_component(path "${src}/${fdir}/${h}" ABSOLUTE)
        file(RELATIVE_PATH path "${src}" "${path}")
      endif()
      get_property(target GLOBAL PROPERTY JUVO_FILE_${path}_UNIT)
      if(NOT target)
        string(APPEND violations "  ${unit} -> ? (${f}:${line}: \"${h}\" is no header of a listed unit)\n")
        continue()
      endif()
      if(target STREQUAL unit)
        continue()
      endif()
      math(EXPR edge_count "${edge_count} + 1")
      allowed(rule "${unit}" "${target}")
      if(rule STREQUAL "edge")
        list(APPEND used_edges "${unit}>${target}")
      elseif(rule)
        list(APPEND used_rules "${rule}")
      else()
        string(APPEND violations "  ${unit} -> ${target} (${f}:${line})\n")
        get_property(s GLOBAL PROPERTY JUVO_UNIT_${unit}_SUBSYSTEM)
        get_property(t GLOBAL PROPERTY JUVO_UNIT_${target}_SUBSYSTEM)
        list(APPEND pairs "${s}>${t}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every permission of the manifest is used by some include that no earlier
# rule of `allowed` covers: a MAY_INCLUDE entry (a subsystem before a unit of
# it), a declared edge (any MAY_INCLUDE entry first) and a seam's FOR entry
# (a MAY_INCLUDE entry or an edge first). One that no include needs is an
# error, as a manifest that allows more than the code does says nothing
# about the code.
list(REMOVE_DUPLICATES used_rules)
set(unused "")
set(permission_count 0)
foreach(s ${subsystems})
  get_property(may GLOBAL PROPERTY JUVO_SUBSYSTEM_${s}_MAY_INCLUDE)
  foreach(entry ${may})
    math(EXPR permission_count "${permission_count} + 1")
    if(NOT "may:${s}:${entry}" IN_LIST used_rules)
      string(APPEND unused "  subsystem ${s} MAY_INCLUDE ${entry}\n")
    endif()
  endforeach()
endforeach()
foreach(seam ${seams})
  get_property(users GLOBAL PROPERTY JUVO_SEAM_${seam}_FOR)
  foreach(entry ${users})
    math(EXPR permission_count "${permission_count} + 1")
    if(NOT "seam:${seam}:${entry}" IN_LIST used_rules)
      string(APPEND unused "  juvo_seam(${seam} FOR ... ${entry})\n")
    endif()
  endforeach()
endforeach()
list(LENGTH edges declared_edge_count)
foreach(edge ${edges})
  if(NOT edge IN_LIST used_edges)
    string(REPLACE ">" " " shown "${edge}")
    string(APPEND unused "  juvo_edge(${shown})\n")
  endif()
endforeach()

list(LENGTH units unit_count)
list(LENGTH subsystems subsystem_count)
if(violations OR unused)
  list(REMOVE_DUPLICATES pairs)
  set(between "")
  foreach(p ${pairs})
    string(REPLACE ">" ";" p "${p}")
    list(GET p 0 s)
    list(GET p 1 t)
    get_property(sname GLOBAL PROPERTY JUVO_SUBSYSTEM_${s}_NAME)
    get_property(tname GLOBAL PROPERTY JUVO_SUBSYSTEM_${t}_NAME)
    string(APPEND between "  subsystem ${s} (${sname}) -> subsystem ${t} (${tname})\n")
  endforeach()
  if(violations)
    message("layering_check: include edges that juvo/subsystems.cmake does not allow:\n${violations}"
            "They reach from one subsystem into another that it may not include:\n${between}"
            "Call up through a seam, let the subsystem include the other (MAY_INCLUDE), or declare the edge"
            " with juvo_edge(... WHY ...) in juvo/subsystems.cmake; an include of which nothing is used is"
            " removed.")
  endif()
  if(unused)
    message("layering_check: permissions of juvo/subsystems.cmake that no include needs:\n${unused}"
            "Remove them from the manifest.")
  endif()
  message(FATAL_ERROR "layering_check failed")
endif()
message(STATUS "layering_check: ${file_count} files of ${unit_count} units in ${subsystem_count} subsystems, "
        "${edge_count} includes of another unit's header, all allowed; ${permission_count} permissions "
        "and ${declared_edge_count} declared edges, each used")
