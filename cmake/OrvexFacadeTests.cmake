# The facade tests drive each facade's object library over the recording internal object;
# the shared libraries are checked for what they export.
foreach(_facade traderapi mdapi)
  if(TARGET test_${_facade})
    target_link_libraries(test_${_facade} PRIVATE orvex${_facade} orvex_facade_testing)
    # The facade's objects name the core plainly; the tests take it whole all the same.
    set_property(TARGET test_${_facade} PROPERTY LINK_LIBRARY_OVERRIDE_orvexcore WHOLE_ARCHIVE)
    target_compile_definitions(test_${_facade} PRIVATE ORVEX_PROJECT_VERSION="${PROJECT_VERSION}")
    add_dependencies(test_${_facade} orvex_traderapi_generated orvex_mdapi_generated)
  endif()
endforeach()

# Each library exports its statics and the internal interface's, and nothing of the tests.
add_test(NAME ExportsTradingStaticsAndNoTestHook
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_exports.sh $<TARGET_FILE:orvextrade>
    COrvexFtdcTraderApi::CreateFtdcTraderApi COrvexFtdcTraderApi::GetApiVersion
    COrvexFtdcUserApi::CreateFtdcUserApi COrvexFtdcUserApi::GetApiVersion)
add_test(NAME ExportsMarketDataStaticsAndNoTestHook
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_exports.sh $<TARGET_FILE:orvexquote>
    COrvexFtdcMdApi::CreateFtdcMdApi COrvexFtdcMdApi::GetApiVersion
    COrvexFtdcUserApi::CreateFtdcUserApi COrvexFtdcUserApi::GetApiVersion)

# A program builds against the installed tree alone, through the CMake package and through
# pkg-config (needs the two libraries built: it installs the build tree).
add_test(NAME InstalledTreeBuildsTheExamplesBothWays
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/consume.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/install_consumer)
set_tests_properties(InstalledTreeBuildsTheExamplesBothWays PROPERTIES TIMEOUT 300)

# The demo's front: a program built from the fake front (tools/demo.sh runs it). It answers
# from the tests' transcription of the operation table.
add_executable(orvex_frontd ${CMAKE_CURRENT_SOURCE_DIR}/frontd/FrontDaemon.cpp)
target_link_libraries(orvex_frontd PRIVATE orvex_testsupport orvex_flags)
add_dependencies(orvex_frontd orvex_userapi_generated)

# The version text and transport tests load each shared library by itself, as a program would
# find it; the demo front test runs the demo front as a process and drives it with the
# generated recorder.
if(TARGET test_install)
  target_compile_definitions(test_install PRIVATE ORVEX_PROJECT_VERSION="${PROJECT_VERSION}"
    ORVEX_TRADE_LIBRARY="$<TARGET_FILE:orvextrade>" ORVEX_QUOTE_LIBRARY="$<TARGET_FILE:orvexquote>"
    ORVEX_FRONTD="$<TARGET_FILE:orvex_frontd>")
  target_link_libraries(test_install PRIVATE ${CMAKE_DL_LIBS} orvex_userapi_testing)
  add_dependencies(test_install orvextrade orvexquote orvex_frontd orvex_traderapi_generated
    orvex_mdapi_generated)
endif()

# The examples, built here with this build's flags (sanitizers included) against the two
# shared libraries, run against the demo front: exit 0, their conversation's lines, no leak
# and no thread left after Release.
if(NOT ORVEX_TSAN AND NOT ORVEX_FUZZ)
  foreach(_pair trader_example:orvextrade md_example:orvexquote)
    string(REPLACE ":" ";" _pair ${_pair})
    list(GET _pair 0 _example)
    list(GET _pair 1 _library)
    add_executable(run_${_example} ${CMAKE_SOURCE_DIR}/examples/${_example}.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/frontd/NoThreadLeft.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/OpenFds.cpp)
    target_link_libraries(run_${_example} PRIVATE ${_library} orvex_flags)
    target_include_directories(run_${_example} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endforeach()
  add_test(NAME ExamplesRunCleanAgainstTheDemoFront
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/run_examples.sh $<TARGET_FILE:orvex_frontd>
      $<TARGET_FILE:run_trader_example> $<TARGET_FILE:run_md_example>
      ${CMAKE_CURRENT_BINARY_DIR}/run_examples)
  set_tests_properties(ExamplesRunCleanAgainstTheDemoFront PROPERTIES TIMEOUT 120)

  # One program linking both libraries, in each link order: it logs in on both, gets an
  # order return and a tick, releases both and exits 0 with no thread left.
  set(_programs)
  foreach(_order orvextrade:orvexquote orvexquote:orvextrade)
    string(REPLACE ":" ";" _libraries ${_order})
    list(GET _libraries 0 _first)
    set(_program both_libraries_${_first}_first)
    add_executable(${_program} ${CMAKE_CURRENT_SOURCE_DIR}/frontd/BothLibraries.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/frontd/NoThreadLeft.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/OpenFds.cpp)
    target_link_libraries(${_program} PRIVATE ${_libraries} orvex_flags)
    target_include_directories(${_program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _programs $<TARGET_FILE:${_program}>)
  endforeach()
  add_test(NAME BothLibrariesInOneProgramRunAndExitClean
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/run_both_libraries.sh $<TARGET_FILE:orvex_frontd>
      ${CMAKE_CURRENT_BINARY_DIR}/run_both_libraries ${_programs})
  set_tests_properties(BothLibrariesInOneProgramRunAndExitClean PROPERTIES TIMEOUT 240)
endif()
