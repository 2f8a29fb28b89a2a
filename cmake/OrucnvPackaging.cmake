# Release packages of the installed tree: a .tar.gz and three .deb packages on Linux, a ZIP on
# Windows. `cpack` in the build folder writes them (tests/install/check-packages checks them).
#
# Every install rule names one of these components:
#   library      the core library and the reference converter   -> liborucnv1
#   development  headers, liborucnv.so, CMake package, orucnv.pc -> liborucnv-dev
#   tool         orucnv, its manual page, completion and README  -> orucnv
#   licence      LICENSE, for the archives and `cmake --install` (a Debian package carries the
#                licence in its copyright file instead)
# The archives hold the whole tree as `cmake --install` lays it out; each .deb holds one of the
# first three components with its Debian copyright file and changelog, which only the packages
# install (cmake/OrucnvCPackGenerator.cmake picks the components per generator).

# An install rule without a component would silently stay out of every .deb.
get_cmake_property(install_components COMPONENTS)
if("Unspecified" IN_LIST install_components)
  message(FATAL_ERROR "an install rule names no COMPONENT (see cmake/OrucnvPackaging.cmake)")
endif()

set(ORUCNV_PACKAGE_CONTACT "orucnv maintainers <maintainers@orucnv.invalid>"
    CACHE STRING "The maintainer named in the packages")

set(CPACK_PACKAGE_NAME orucnv)
set(CPACK_PACKAGE_VENDOR orucnv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORUCNV_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Turns short sounds into music files for a playback device")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Binaries in every package are stripped (install(TARGETS) files; the Windows build strips the
# DLLs it copies in as well, cmake/WindowsDeps.cmake).
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/OrucnvCPackGenerator.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR "TGZ;DEB")

# The Debian copyright file: the project's licence in the machine-readable format, made from
# LICENSE so the two never disagree.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines REGEX "^Copyright \\(c\\) ")
list(GET licence_lines 0 ORUCNV_COPYRIGHT)
string(REGEX REPLACE "^Copyright \\(c\\) " "" ORUCNV_COPYRIGHT "${ORUCNV_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence_terms "${licence_text}")
string(REGEX REPLACE "\n+$" "" licence_terms "${licence_terms}")
# Each line indented by one space, an empty line written as " .".
string(REGEX REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REGEX REPLACE "\n" "\n " licence_terms "${licence_terms}")
set(ORUCNV_LICENSE_TERMS " ${licence_terms}")
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${debian_dir}/copyright @ONLY)

# The changelog kept in the tree names the version it describes; it must be this one.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^orucnv \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog must begin with an entry for orucnv "
                      "(${PROJECT_VERSION})")
endif()
orucnv_gzip(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${debian_dir}/changelog.gz)
add_custom_target(orucnv_debian_changelog ALL DEPENDS ${debian_dir}/changelog.gz)

# The library package's control files: the shlibs entry other packages' dependencies are
# computed from, the symbols its one export has had since this version, and the trigger that
# updates the loader cache (instead of maintainer scripts that run ldconfig).
set(ORUCNV_SONAME_MAJOR ${PROJECT_VERSION_MAJOR})
file(WRITE ${debian_dir}/shlibs
     "liborucnv ${ORUCNV_SONAME_MAJOR} liborucnv${ORUCNV_SONAME_MAJOR} (>= ${PROJECT_VERSION})\n")
file(WRITE ${debian_dir}/symbols
     "liborucnv.so.${ORUCNV_SONAME_MAJOR} liborucnv${ORUCNV_SONAME_MAJOR} #MINVER#\n"
     "* Build-Depends-Package: liborucnv-dev\n"
     " OruCnv@Base ${PROJECT_VERSION}\n")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${debian_dir}/triggers COPYONLY)

set(deb_library liborucnv${ORUCNV_SONAME_MAJOR})
foreach(package IN ITEMS library:${deb_library} development:liborucnv-dev tool:orucnv)
  string(REPLACE ":" ";" package ${package})
  list(GET package 0 component)
  list(GET package 1 name)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name})
  install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${debian_dir}/shlibs;${debian_dir}/symbols;${debian_dir}/triggers")
# Its Depends come from the built files (cmake/OrucnvCPackGenerator.cmake): letting CPack
# compute them would also give it ldconfig maintainer scripts.
set(CPACK_ORUCNV_LIBRARY_FILES ${ORUCNV_BIN_DIR}/liborucnv.so.${PROJECT_VERSION}
                                ${ORUCNV_BIN_DIR}/CnvTIQ5PLIX.DLL)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "library turning short sounds into music files for a playback device
liborucnv encodes a WAVE or AIFF sound held in memory as 4-bit ADPCM or 8-bit
PCM and builds the device's music file around it: a format-0 Standard MIDI
File carrying the stream and its contents texts in device system-exclusive
messages. A converter plug-in loaded at run time writes the final file.

This package holds the shared library, which exports the one C function
OruCnv, and the reference converter plug-in, which writes the file atomically.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${deb_library} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "development files for liborucnv
liborucnv encodes a WAVE or AIFF sound held in memory as 4-bit ADPCM or 8-bit
PCM and builds the device's music file around it: a format-0 Standard MIDI
File carrying the stream and its contents texts in device system-exclusive
messages.

This package holds the C and C++ headers (the library's and the converter
plug-in interface), the link-time library name, the CMake package (target
orucnv::orucnv) and the pkg-config file.")

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${deb_library} (>= ${PROJECT_VERSION})")
# dpkg-shlibdeps finds liborucnv.so.1 in the build tree; the dependency on its package is the
# line above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ORUCNV_BIN_DIR})
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "convert short sounds into music files for a playback device
orucnv turns a WAVE, AIFF, FLAC, Ogg or other sound into the device's music
file: a format-0 Standard MIDI File carrying the sound as 4-bit ADPCM or 8-bit
PCM, with its contents texts. It prepares any input first (mixing,
resampling, requantising), inspects and decodes device files, and previews
what the device will play.

This package holds the command, its manual page and its bash completion.")

include(CPack)
