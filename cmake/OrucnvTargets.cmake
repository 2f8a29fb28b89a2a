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
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_DIR}
                                           BUILD_RPATH "$ORIGIN")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${ARG_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
                       ENVIRONMENT "ORUCNV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
