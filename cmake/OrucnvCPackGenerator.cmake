# Read by cpack once per generator (CPACK_GENERATOR names the one at work), after CPackConfig.

if(CPACK_GENERATOR STREQUAL "DEB")
  # One package per component; LICENSE stays out, as each package's copyright file holds it.
  set(CPACK_COMPONENTS_ALL library development tool)
  # Each package's description names its own summary on its first line.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

  # liborucnv1's Depends, as dpkg-shlibdeps gives them for the core and the converter.
  find_program(ORUCNV_SHLIBDEPS dpkg-shlibdeps REQUIRED)
  set(scratch ${CPACK_PACKAGE_DIRECTORY}/_orucnv_shlibdeps)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch}/debian)
  file(WRITE ${scratch}/debian/control "")
  set(arguments)
  foreach(file IN LISTS CPACK_ORUCNV_LIBRARY_FILES)
    list(APPEND arguments -e${file})
  endforeach()
  execute_process(COMMAND ${ORUCNV_SHLIBDEPS} -O ${arguments} WORKING_DIRECTORY ${scratch}
                  OUTPUT_VARIABLE shlibdeps RESULT_VARIABLE result ERROR_VARIABLE errors
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE ${scratch})
  if(NOT result EQUAL 0 OR NOT shlibdeps MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "dpkg-shlibdeps on the library files failed: ${errors}")
  endif()
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
elseif(CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  # The whole tree as `cmake --install` lays it out, LICENSE included, the Debian files not.
  set(CPACK_MONOLITHIC_INSTALL ON)
endif()
