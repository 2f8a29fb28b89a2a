# Runs a program and checks its exit status and what it printed, for tests whose point is a
# failure: the status and the whole message count, not only some text in it.
#
#   cmake -DEXIT=N [-DSTDOUT=REGEX] [-DSTDERR=REGEX] [-DABSENT=PATH] -P run_and_check.cmake
#         PROGRAM ARGS...
#
# REGEX must match the whole stream (anchor it); ABSENT is a path the run must not have made.
set(command)
set(after_script FALSE)
set(script_next FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  set(word "${CMAKE_ARGV${i}}")
  if(after_script)
    list(APPEND command "${word}")
  elseif(script_next)
    set(after_script TRUE)
  elseif(word STREQUAL "-P")
    set(script_next TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "no program to run")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "stdout does not match ${STDOUT}:\n${out}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "stderr does not match ${STDERR}:\n${err}")
endif()
if(DEFINED ABSENT AND EXISTS "${ABSENT}")
  message(FATAL_ERROR "${ABSENT} was made")
endif()
