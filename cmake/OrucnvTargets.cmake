# Common settings for the project's own targets.

if(ORUCNV_SANITIZE)
  add_compile_options(-fsanitize=${ORUCNV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ORUCNV_SANITIZE})
  if(NOT WIN32)
    # The sanitizers intercept dlopen, so the loader sees their runtime as the caller and
    # ignores the caller's DT_RUNPATH ($ORIGIN): a converter beside the program would not be
    # found. The executable's DT_RPATH is searched for every caller, so use that form here.
    add_link_options(-Wl,--disable-new-dtags)
  endif()
endif()

# Optimised Linux builds carry the distribution's hardening: fortified C library calls, stack
# protectors, relocations resolved at start-up and then made read-only, and the tool a
# position-independent executable. The sanitizer and fuzz builds instrument the same code their
# own way, and an unoptimised build cannot fortify.
if(NOT WIN32 AND NOT ORUCNV_SANITIZE AND NOT ORUCNV_BUILD_FUZZ)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>
                      $<${optimised}:-fstack-protector-strong>)
  add_link_options($<${optimised}:LINKER:-z,relro,-z,now>)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
endif()

# Shared objects are linked with every symbol resolved (-Wl,--no-undefined), so a missing
# dependency shows at link time rather than at load time. Clang's sanitizers are the exception:
# their runtime is linked into the executable only, and a shared object leaves the runtime's
# symbols for the program that loads it.
function(orucnv_no_undefined target)
  if(WIN32 OR (ORUCNV_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# Run paths. For an ELF target it installs, CMake links the build-tree run path with a
# trailing ':' and pads it with more, room to rewrite it to the install run path later. Each
# empty entry means the working folder, so a CnvTIQ5PLIX.DLL or liborucnv.so planted there
# would be loaded. Instead, every target that has an install run path is linked with its final
# run path from the start and never rewritten: its install entries, then those of its build
# entries that are relative to its own folder ($ORIGIN), which is where the build tree keeps
# what it loads. Called once, after every target is defined.
function(orucnv_settle_run_paths)
  if(WIN32 OR APPLE)
    return()
  endif()
  set(directories ${CMAKE_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        continue()
      endif()
      get_target_property(install_path ${target} INSTALL_RPATH)
      if(NOT install_path)
        continue()
      endif()
      get_target_property(build_path ${target} BUILD_RPATH)
      if(build_path)
        foreach(entry IN LISTS build_path)
          if(entry MATCHES "^\\$(ORIGIN|{ORIGIN})" AND NOT entry IN_LIST install_path)
            list(APPEND install_path ${entry})
          endif()
        endforeach()
      endif()
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "${install_path}"
                                                 BUILD_WITH_INSTALL_RPATH ON)
    endforeach()
  endwhile()
endfunction()

# In the fuzz configuration every object carries libFuzzer's coverage instrumentation, so the
# targets see the core's and the tool's branches, not only their own.
if(ORUCNV_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings are errors in our own code (not in third-party sources built alongside).
function(orucnv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wcast-align
                                           -Wnon-virtual-dtor -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports false overflows inside inlined libstdc++ code at -O2 and above.
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-array-bounds
                                             -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# A test program: links the core statically, runs under Wine in the Windows build (CTest applies
# CMAKE_CROSSCOMPILING_EMULATOR). Programs that use the scriptable test converter live in
# ORUCNV_TEST_BIN_DIR beside it.
function(orucnv_add_test name)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orucnv_warnings(${name})
  target_link_libraries(${name} PRIVATE orucnv_test_core orucnv_test_support ${ARG_LIBS} GTest::gtest
                                        GTest::gtest_main)
  if(NOT ARG_DIR)
    set(ARG_DIR ${ORUCNV_TEST_BIN_DIR})
  endif()
  # ORUCNV_TEST_PROGRAM: the static libraries that ask the core's loader get the test core.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_DIR}
                                           BUILD_RPATH "$ORIGIN" ORUCNV_TEST_PROGRAM ON)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${ARG_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
                       ENVIRONMENT "ORUCNV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Compresses SOURCE into OUTPUT (.gz) at build time as Debian expects of manual pages and
# changelogs: the highest compression, and no name or time stamp in the header, so the same
# text always gives the same bytes.
function(orucnv_gzip source output)
  find_program(ORUCNV_GZIP gzip REQUIRED)
  get_filename_component(directory ${output} DIRECTORY)
  string(REGEX REPLACE "\\.gz$" "" uncompressed ${output})
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${uncompressed}
                     COMMAND ${ORUCNV_GZIP} -9nf ${uncompressed}
                     DEPENDS ${source} VERBATIM)
endfunction()
