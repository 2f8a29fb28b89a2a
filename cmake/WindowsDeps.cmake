# libsndfile and soxr for the Windows tool, cross-built as DLLs (with the codec libraries
# libsndfile loads through) by scripts/windows-deps into a prefix:
#   orucnv::sndfile, orucnv::soxr   imported DLL targets
#   orucnv_windows_dlls             copies every DLL of the prefix beside the tool and the tests
#   ORUCNV_WINDOWS_DEPS_DLLS        those DLLs
#   ORUCNV_WINDOWS_DEPS_LICENSES    one folder per library with its licence terms
# and the install rules for both.
include_guard(GLOBAL)

set(ORUCNV_WINDOWS_DEPS "${PROJECT_SOURCE_DIR}/build/windows-deps/prefix"
    CACHE PATH "Prefix that scripts/windows-deps built libsndfile, soxr and their codecs into")
if(NOT EXISTS "${ORUCNV_WINDOWS_DEPS}/.orucnv-windows-deps")
  message(FATAL_ERROR
    "No Windows build of libsndfile and soxr in ${ORUCNV_WINDOWS_DEPS}: run scripts/windows-deps "
    "(or point ORUCNV_WINDOWS_DEPS at its prefix, or configure with "
    "-DORUCNV_WINDOWS_PREPARE=OFF for a tool that prepares nothing)")
endif()

function(orucnv_import_windows_dll target implib dll)
  add_library(${target} SHARED IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_IMPLIB "${ORUCNV_WINDOWS_DEPS}/lib/${implib}"
    IMPORTED_LOCATION "${ORUCNV_WINDOWS_DEPS}/bin/${dll}"
    INTERFACE_INCLUDE_DIRECTORIES "${ORUCNV_WINDOWS_DEPS}/include")
endfunction()
orucnv_import_windows_dll(orucnv::sndfile libsndfile.dll.a libsndfile-1.dll)
orucnv_import_windows_dll(orucnv::soxr libsoxr.dll.a libsoxr.dll)

# The libraries need nothing but each other and system DLLs (they carry libgcc statically), so
# the prefix's DLLs are all a program needs beside it.
file(GLOB ORUCNV_WINDOWS_DEPS_DLLS "${ORUCNV_WINDOWS_DEPS}/bin/*.dll")
file(GLOB ORUCNV_WINDOWS_DEPS_LICENSES LIST_DIRECTORIES true "${ORUCNV_WINDOWS_DEPS}/share/licenses/*")
set(ORUCNV_WINDOWS_DEPS_DLLS ${ORUCNV_WINDOWS_DEPS_DLLS} CACHE INTERNAL "")
set(ORUCNV_WINDOWS_DEPS_LICENSES ${ORUCNV_WINDOWS_DEPS_LICENSES} CACHE INTERNAL "")

set(copies)
foreach(dir IN ITEMS ${ORUCNV_BIN_DIR} ${ORUCNV_TEST_BIN_DIR})
  foreach(dll IN LISTS ORUCNV_WINDOWS_DEPS_DLLS)
    get_filename_component(name "${dll}" NAME)
    add_custom_command(OUTPUT "${dir}/${name}"
                       COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${dll}" "${dir}/${name}"
                       DEPENDS "${dll}" VERBATIM)
    list(APPEND copies "${dir}/${name}")
  endforeach()
endforeach()
add_custom_target(orucnv_windows_dlls ALL DEPENDS ${copies})

# Installed beside orucnv.exe: the LGPL libraries (libsndfile, soxr, mpg123, lame) stay DLLs a
# user can replace, and every library's licence terms go along. A stripping install (cmake
# --install --strip, and the ZIP) strips them as it strips the project's own binaries: the
# prefix keeps the builds with their debugging sections.
include(GNUInstallDirs)
install(FILES ${ORUCNV_WINDOWS_DEPS_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
set(installed_dlls)
foreach(dll IN LISTS ORUCNV_WINDOWS_DEPS_DLLS)
  get_filename_component(name "${dll}" NAME)
  list(APPEND installed_dlls "${CMAKE_INSTALL_BINDIR}/${name}")
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(dll IN ITEMS ${installed_dlls})
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\"
                      RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"could not strip \${dll}\")
      endif()
    endforeach()
  endif()" COMPONENT tool)
install(DIRECTORY ${ORUCNV_WINDOWS_DEPS_LICENSES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party
        COMPONENT tool)
