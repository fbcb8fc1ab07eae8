# One public facade: its slot lists are data; tools/gen_facades.py writes the public header
# (from its template, <header>.tmpl beside the lists) and the facade's plain forwards and relays
# into the build tree. The facade compiles once as an object library that the shared library
# and the tests share; the shared library carries the core linked whole, with every global
# symbol exported and bound within the library.
set(ORVEX_PUBLIC_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated/include)

function(orvex_facade)
  cmake_parse_arguments(F "" "KIND;HEADER;IMPL;LIBRARY;EXPORT_NAME" "SOURCES;WHOLE;LIBS" ${ARGN})
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(GLOB _lists ${CMAKE_CURRENT_SOURCE_DIR}/*Slots.txt)
  set(_outputs ${ORVEX_PUBLIC_INCLUDE_DIR}/${F_HEADER} ${_gen}/${_folder}/${F_IMPL}Forwards.inc)
  string(TOLOWER ${F_KIND} _kind)
  string(SUBSTRING ${F_KIND} 0 1 _first)
  set(_userapi ${CMAKE_SOURCE_DIR}/src/userapi)
  add_custom_command(
    OUTPUT ${_outputs}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_facades.py
      --facade ${_kind}
      --records ${CMAKE_SOURCE_DIR}/src/ftddata/records.txt
      --user-api-slots ${_userapi}/UserApiSlots.txt
      --user-spi-slots ${_userapi}/UserSpiSlots.txt
      --api-slots ${CMAKE_CURRENT_SOURCE_DIR}/${F_KIND}ApiSlots.txt
      --spi-slots ${CMAKE_CURRENT_SOURCE_DIR}/${F_KIND}SpiSlots.txt
      --totals ${CMAKE_SOURCE_DIR}/src/ftddata/totals.txt
      --template ${CMAKE_CURRENT_SOURCE_DIR}/${F_HEADER}.tmpl
      --common ${_userapi}/PublicHeaderCommon.txt
      --include ${ORVEX_PUBLIC_INCLUDE_DIR}
      --out ${_gen}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_facades.py
      ${CMAKE_SOURCE_DIR}/tools/gen_userapi.py
      ${CMAKE_SOURCE_DIR}/tools/gen_ftddata.py
      ${CMAKE_SOURCE_DIR}/src/ftddata/records.txt
      ${_userapi}/UserApiSlots.txt
      ${_userapi}/UserSpiSlots.txt
      ${_lists}
      ${CMAKE_SOURCE_DIR}/src/ftddata/totals.txt
      ${CMAKE_CURRENT_SOURCE_DIR}/${F_HEADER}.tmpl
      ${_userapi}/PublicHeaderCommon.txt
    COMMENT "Generating the ${_folder} facade's interfaces and forwards"
    VERBATIM)
  add_custom_target(orvex_${_folder}_generated DEPENDS ${_outputs})

  set(_objects orvex${_folder})
  add_library(${_objects} OBJECT ${F_SOURCES})
  target_include_directories(${_objects} PUBLIC ${_gen} ${ORVEX_PUBLIC_INCLUDE_DIR})
  target_link_libraries(${_objects} PUBLIC orvexcore orvex_internal PRIVATE orvex_flags)
  add_dependencies(${_objects} orvex_${_folder}_generated orvex_userapi_generated)

  orvex_check_public_header(${F_HEADER}
    DEPENDS orvex_${_folder}_generated orvex_ftddata_generated orvex_userapi_generated)

  add_library(${F_LIBRARY} SHARED $<TARGET_OBJECTS:${_objects}>)
  # Linked whole by hand: the archives also reach each other without the feature, which
  # CMake's WHOLE_ARCHIVE refuses to mix.
  set(_archives)
  foreach(_lib IN LISTS F_WHOLE)
    list(APPEND _archives $<TARGET_FILE:${_lib}>)
  endforeach()
  add_dependencies(${F_LIBRARY} ${_objects} ${F_WHOLE})
  target_link_libraries(${F_LIBRARY} PRIVATE
    -Wl,--whole-archive ${_archives} -Wl,--no-whole-archive ${F_LIBS})
  # Every global stays exported, but the library's own references bind to its own
  # definitions: a program linking both libraries then has two cores, each used and
  # destroyed by its own library, instead of one core's globals destroyed twice at exit.
  target_link_options(${F_LIBRARY} PRIVATE -Wl,-Bsymbolic)
  # The fuzz build's coverage hooks are defined by the fuzzer driver of each program.
  if(NOT ORVEX_FUZZ)
    target_link_options(${F_LIBRARY} PRIVATE -Wl,--no-undefined)
  endif()
  target_include_directories(${F_LIBRARY} INTERFACE
    $<BUILD_INTERFACE:${ORVEX_PUBLIC_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvex>)
  set_target_properties(${F_LIBRARY} PROPERTIES
    EXPORT_NAME ${F_EXPORT_NAME}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()
