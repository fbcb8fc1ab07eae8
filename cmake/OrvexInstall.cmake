# cmake --install puts the two libraries, the public headers under include/orvex, a CMake
# package (find_package(orvex) gives orvex::trade and orvex::quote) and a pkg-config file per
# library (orvextrade.pc, orvexquote.pc). Every installed path is relative to the prefix, so
# the tree can be installed anywhere with --prefix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_public ${CMAKE_BINARY_DIR}/generated/include)
set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/orvex)
set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS orvextrade orvexquote EXPORT orvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
    ${_public}/OrvexFtdcFields.h
    ${_public}/OrvexFtdcUserApi.h
    ${_public}/OrvexFtdcTraderApi.h
    ${_public}/OrvexFtdcMdApi.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvex)

install(EXPORT orvexTargets NAMESPACE orvex:: DESTINATION ${_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orvexConfig.cmake.in
  ${CMAKE_BINARY_DIR}/orvexConfig.cmake INSTALL_DESTINATION ${_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/orvexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/orvexConfig.cmake ${CMAKE_BINARY_DIR}/orvexConfigVersion.cmake
  DESTINATION ${_cmake_dir})

file(RELATIVE_PATH ORVEX_PC_TO_PREFIX /prefix/${_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" ORVEX_PC_TO_PREFIX "${ORVEX_PC_TO_PREFIX}")
foreach(_pc trade quote)
  set(ORVEX_PC_NAME orvex${_pc})
  if(_pc STREQUAL "trade")
    set(ORVEX_PC_DESCRIPTION "Trading API of the orvex futures client (orders, queries, transfers; TLS fronts)")
  else()
    set(ORVEX_PC_DESCRIPTION "Market-data API of the orvex futures client (TCP, UDP or multicast market data)")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/orvex.pc.in ${CMAKE_BINARY_DIR}/orvex${_pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/orvex${_pc}.pc DESTINATION ${_pc_dir})
endforeach()
