# Run after a test program is built (see kit_discover_tests in kit.cmake):
# lists the program's test suites, one name per line, into OUT.  Every
# suite in TIMED (comma-separated: the suites given a time limit of their
# own) must be in the program, so that a renamed suite does not silently
# fall back to the default limit; so must every suite in TOGETHER (those
# run in one process by an entry of their own), so that a renamed suite is
# not silently left out of it.
#
#   cmake -D PROGRAM=<test program> -D OUT=<file> [-D TIMED=<suites>]
#         [-D TOGETHER=<suites>] -P kit_suites.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(found "")
foreach(line IN LISTS lines)
  # A suite line starts in column one and ends in '.', perhaps followed by
  # a comment on its type parameter; cases are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND found "${CMAKE_MATCH_1}")
    string(APPEND suites "${CMAKE_MATCH_1}\n")
  endif()
endforeach()
# Every suite a list names must exist: a renamed suite would otherwise lose
# its setting without a word.
function(kit_suites_must_exist list why)
  string(REPLACE "," ";" named "${list}")
  foreach(suite IN LISTS named)
    list(FIND found "${suite}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${PROGRAM} has no test suite ${suite}, which is ${why}")
    endif()
  endforeach()
endfunction()
kit_suites_must_exist("${TIMED}" "given a time limit")
kit_suites_must_exist("${TOGETHER}" "named to run with others in one process")
# Only a changed list is written, so ctest's include stays untouched otherwise.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL suites)
  file(WRITE "${OUT}" "${suites}")
endif()
