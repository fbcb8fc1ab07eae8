# The build's version number and edition tag, from the project's version, for the version
# text both libraries answer (src/utility/VersionReport.cpp adds the build's date and time).
set(ORVEX_EDITION release)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildVersion.h.in
  ${CMAKE_BINARY_DIR}/src/generated/utility/BuildVersion.h @ONLY)
