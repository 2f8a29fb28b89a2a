# Release packages of the installed tree: a .tar.gz and a .deb on Linux, a ZIP on Windows.
# `cpack` in the build folder writes them (tests/install/check-packages checks their contents).

set(ORUCNV_PACKAGE_CONTACT "orucnv maintainers <maintainers@orucnv.invalid>"
    CACHE STRING "The maintainer named in the packages")

set(CPACK_PACKAGE_NAME orucnv)
set(CPACK_PACKAGE_VENDOR orucnv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORUCNV_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Turns short sounds into music files for a playback device")
set(CPACK_PACKAGE_DESCRIPTION
    "orucnv encodes a WAVE or AIFF sound as 4-bit ADPCM or 8-bit PCM and builds the device's \
music file around it: a format-0 Standard MIDI File carrying the stream and its contents texts \
in device system-exclusive messages. The package holds the core library with its headers, \
CMake package and pkg-config file, the reference converter plug-in, and the orucnv command \
with its manual page and bash completion.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # Depends from the libraries the binaries link (dpkg-shlibdeps), and a shlibs file with the
  # ldconfig trigger for liborucnv.so.1.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
