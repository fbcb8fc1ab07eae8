# Fails when a name declared in the test-hooks header is exported by LIBRARY.
# cmake -DLIBRARY=<shared library> -DHOOKS_HEADER=<src/utility/TestHooks.h> -P ExportedHooks.cmake
# Every variable and function the header declares, whatever its attribute says.
file(STRINGS ${HOOKS_HEADER} _decls REGEX "^[A-Za-z].*;$")
set(_hooks)
foreach(_d IN LISTS _decls)
  if(_d MATCHES "^(typedef|struct|class) ")
    continue()
  endif()
  string(REGEX REPLACE "[ ]*__attribute__.*" "" _d "${_d}")
  # A function's name stands before its parameter list, a variable's at the end.
  if(_d MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(")
    list(APPEND _hooks ${CMAKE_MATCH_1})
  elseif(_d MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ ;]*$")
    list(APPEND _hooks ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT _hooks)
  message(FATAL_ERROR "no declarations found in ${HOOKS_HEADER}")
endif()

execute_process(COMMAND nm -D -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
# A symbol every build exports: an empty or failed listing must not pass.
if(NOT _rc EQUAL 0 OR NOT _symbols MATCHES "CClock::GetDefault")
  message(FATAL_ERROR "cannot list the exported symbols of ${LIBRARY}")
endif()

set(_exported)
foreach(_h IN LISTS _hooks)
  if(_symbols MATCHES "[ :]${_h}[\n(]")
    list(APPEND _exported ${_h})
  endif()
endforeach()
if(_exported)
  message(FATAL_ERROR "exported test hooks: ${_exported}")
endif()
list(LENGTH _hooks _n)
message(STATUS "${_n} test hooks, none exported: ${_hooks}")
