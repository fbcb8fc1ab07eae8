# Fails when a file under SOURCE_DIR (src/) includes a header from a folder of a higher layer,
# or, given README instead, when the layer table of the README lists other layers than these.
# cmake -DSOURCE_DIR=<src> -P Layers.cmake
# cmake -DREADME=<README.md> -P Layers.cmake
cmake_minimum_required(VERSION 3.25)

# Layers, lowest first; a folder may include from its own layer and the ones below. At the
# bottom: the fatal-error convention, base objects and logging (utility); then the ciphers and
# key tables (security) and the terminal information collection that enciphers with them,
# which need nothing else; then the event loop, which reports through utility, then the
# containers and flows, which lock and wake with it.
set(_layers
  "utility"
  "security"
  "clientdatacollect"
  "event"
  "datastruct"
  "ftddata"
  "network"
  "tcpnetwork sslnetwork socksnetwork ptopudpnetwork"
  "channelprotocol"
  "xmpprotocol compressprotocol ftdcprotocol nsprotocol ptopudpchannelprotocol udpmdprotocol"
  "userapi"
  "traderapi mdapi")

# The README's table: the rows after "The layers, lowest first", the folders of each row in
# backquotes in its first cell, as one layer each.
if(DEFINED README)
  file(READ ${README} _text)
  if(NOT _text MATCHES "\nThe layers, lowest first[^|]*\n\n[|][^\n]*\n[|][^\n]*\n(([|][^\n]*\n)+)")
    message(FATAL_ERROR "no layer table in ${README}")
  endif()
  # What would split or join list elements.
  string(REGEX REPLACE "[][;]" "." _table "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[|][^|\n]*[|][^\n]*\n" _lines "${_table}")
  set(_rows)
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "^[|][^|]*" _cell "${_line}")
    string(REGEX MATCHALL "`[^`]+`" _names "${_cell}")
    string(REPLACE "`" "" _names "${_names}")
    list(JOIN _names " " _row)
    list(APPEND _rows "${_row}")
  endforeach()
  if(NOT "${_rows}" STREQUAL "${_layers}")
    list(JOIN _rows "\n  " _got)
    list(JOIN _layers "\n  " _want)
    message(FATAL_ERROR "the layer table of ${README} lists\n  ${_got}\nthe check's layers are\n  ${_want}")
  endif()
  list(LENGTH _rows _n)
  message(STATUS "the layer table of ${README} lists the check's ${_n} layers")
  return()
endif()
# Includes that go up on purpose, "file -> header", each with why. An entry that no longer
# matches an include fails the check too, so that the list stays as short as the truth.
set(_allowed
  # The time meter measures on the clock that tests step, which the event loop owns.
  "utility/TimeMeter.cpp -> event/Clock.h"
  # Monitor intervals likewise run on the event loop's steppable clock.
  "utility/MonitorIndex.cpp -> event/Clock.h"
  # The CSV reader of the memory-database kit fills records through their describers.
  "utility/CSVRecord.cpp -> datastruct/FieldDescribe.h"
  # Configuration items keep their texts in the process-long string pool.
  "utility/ConfigItem.cpp -> datastruct/Memory.h")

set(_rank 0)
foreach(_layer IN LISTS _layers)
  string(REPLACE " " ";" _folders "${_layer}")
  foreach(_f IN LISTS _folders)
    set(_rank_${_f} ${_rank})
  endforeach()
  math(EXPR _rank "${_rank} + 1")
endforeach()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
if(NOT _files)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}")
endif()
set(_bad)
set(_checked 0)
set(_up 0)
set(_used)
foreach(_file IN LISTS _files)
  string(REGEX MATCH "^[^/]+" _own "${_file}")
  if(NOT DEFINED _rank_${_own})
    list(APPEND _bad "${_file}: folder ${_own} is in no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" _header "${_line}")
    string(REGEX MATCH "^[^/]+" _folder "${_header}")
    math(EXPR _checked "${_checked} + 1")
    if(NOT DEFINED _rank_${_folder})
      list(APPEND _bad "${_file}: includes ${_header} from a folder in no layer")
    elseif(_rank_${_folder} GREATER _rank_${_own})
      if("${_file} -> ${_header}" IN_LIST _allowed)
        list(APPEND _used "${_file} -> ${_header}")
        math(EXPR _up "${_up} + 1")
      else()
        list(APPEND _bad "${_file}: includes ${_header} from a higher layer")
      endif()
    endif()
  endforeach()
endforeach()
foreach(_entry IN LISTS _allowed)
  if(NOT _entry IN_LIST _used)
    list(APPEND _bad "allowed but not found going up: ${_entry}")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n" _text)
  message(FATAL_ERROR "includes against the layering:\n${_text}")
endif()
list(LENGTH _files _n)
message(STATUS "${_n} files, ${_checked} includes between folders, ${_up} going up on purpose")
