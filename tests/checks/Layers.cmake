# Fails when a file under SOURCE_DIR (src/) includes a header from a folder of a higher layer.
# cmake -DSOURCE_DIR=<src> -P Layers.cmake
cmake_minimum_required(VERSION 3.25)

# Layers, lowest first; a folder may include from its own layer and the ones below.
set(_layers
  "event datastruct utility"
  "ftddata"
  "network"
  "tcpnetwork sslnetwork socksnetwork ptopudpnetwork"
  "channelprotocol"
  "xmpprotocol compressprotocol ftdcprotocol nsprotocol ptopudpchannelprotocol udpmdprotocol"
  "userapi security clientdatacollect"
  "traderapi mdapi")
# Includes that go up on purpose.
set(_allowed "")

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
    elseif(_rank_${_folder} GREATER _rank_${_own} AND NOT "${_file} -> ${_header}" IN_LIST _allowed)
      list(APPEND _bad "${_file}: includes ${_header} from a higher layer")
    endif()
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n" _text)
  message(FATAL_ERROR "includes against the layering:\n${_text}")
endif()
list(LENGTH _files _n)
message(STATUS "${_n} files, ${_checked} includes between folders, none going up")
