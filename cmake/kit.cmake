# Test files are compiled without optimisation in both builds: the code
# under test keeps the build's -O2 (plain) or -O1 (sanitizers), while
# optimising the expansions of GoogleTest's macros was most of a clean
# build's processor time (a test file costs half as much at -O0 in the
# plain build, and a third under the sanitizers).
set(KIT_TEST_OPTIONS "-O0" CACHE STRING "Extra compile options of test files")

# Every test program reuses one precompiled header of GoogleTest: parsing
# it is most of a small test file's compile time.  GoogleMock stays out of
# it, as the tests do not use it and every unit loads the whole header.
# The header is only used with the options it was built with, so it gets
# the test files' options too.
file(WRITE ${CMAKE_BINARY_DIR}/kit_gtest_pch.cpp "")
add_library(kit_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/kit_gtest_pch.cpp)
target_link_libraries(kit_gtest_pch PRIVATE GTest::gtest)
target_compile_options(kit_gtest_pch PRIVATE ${KIT_TEST_OPTIONS})
target_precompile_headers(kit_gtest_pch PRIVATE
  <gtest/gtest.h> <cstdint> <cstdio> <cstring> <string> <vector>)

# Every ctest entry has a time limit a few times its normal cost, so that
# a hang ends in minutes with the entry's name rather than at the CI job's
# limit: KIT_TEST_TIMEOUT seconds, which covers suites of up to about 30 s
# under the sanitizers on a busy machine (most take a second or less); a
# slower suite names its own limit (TIMEOUTS below, beside the module's
# test registration).
set(KIT_TEST_TIMEOUT 120 CACHE STRING "Time limit of a ctest entry, in seconds, unless its suite sets one")

# kit_discover_tests(<target> [PREFIX <p>] [ENV VAR=VALUE...]
#                    [TIMEOUTS Suite seconds...] [TOGETHER Suite...])
# Registers every test suite of a GoogleTest program with ctest, one entry
# per suite, named <p><module>.<Suite> (module: the program's name without
# _tests) and run as `<program> --gtest_filter=Suite.*`.  One process per
# suite rather than per case: starting a sanitizer build's test program
# costs a large fraction of a second, which a thousand cases paid again and
# again.  A failing case is reported by name in its suite's output; run
# one case with the program's own --gtest_filter.  Each entry's time limit
# is KIT_TEST_TIMEOUT, or the seconds TIMEOUTS gives its suite (a suite
# TIMEOUTS names must exist, or the build fails).  The suite FuzzSeeds is
# not registered: its cases write the fuzz targets' seeds when scripts/fuzz
# runs them, and assert nothing.
#
# TOGETHER adds one more entry, <p><module>.Together, that runs the suites
# it names in one process, in the program's own order (a filter does not
# reorder them): the per-suite entries start each suite afresh, so state
# one suite leaves in the process for a later one shows only there, or
# when the program is run whole by hand.  Each suite named must exist.
set(KIT_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kit_suites.cmake)
function(kit_discover_tests target)
  cmake_parse_arguments(KD "" "PREFIX" "ENV;TIMEOUTS;TOGETHER" ${ARGN})
  list(PREPEND KD_ENV "KIT_BINARY_DIR=${CMAKE_BINARY_DIR}")
  string(REGEX REPLACE "_tests$" "" module "${target}")
  string(MAKE_C_IDENTIFIER "${KD_PREFIX}${target}" stem)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${stem}_suites.txt")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${stem}_suites.cmake")
  list(LENGTH KD_TIMEOUTS n)
  math(EXPR odd "${n} % 2")
  if(odd)
    message(FATAL_ERROR "kit_discover_tests(${target}): TIMEOUTS takes pairs of a suite and seconds")
  endif()
  set(timed "")
  set(timeout_code "")
  while(KD_TIMEOUTS)
    list(POP_FRONT KD_TIMEOUTS suite seconds)
    if(NOT seconds MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "kit_discover_tests(${target}): bad time limit '${seconds}' for ${suite}")
    endif()
    list(APPEND timed ${suite})
    string(APPEND timeout_code "    if(suite STREQUAL \"${suite}\")\n      set(timeout ${seconds})\n    endif()\n")
  endwhile()
  string(REPLACE ";" "," timed "${timed}")
  set(together_code "")
  if(KD_TOGETHER)
    list(TRANSFORM KD_TOGETHER APPEND ".*" OUTPUT_VARIABLE filter)
    string(REPLACE ";" ":" filter "${filter}")
    set(entry "${KD_PREFIX}${module}.Together")
    string(APPEND together_code "\
  add_test(\"${entry}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=${filter}\")
  set_tests_properties(\"${entry}\" PROPERTIES
    WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" ENVIRONMENT \"${KD_ENV}\" TIMEOUT ${KIT_TEST_TIMEOUT})
")
  endif()
  string(REPLACE ";" "," together "${KD_TOGETHER}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${target}>"
            -D "OUT=${list_file}" -D "TIMED=${timed}" -D "TOGETHER=${together}"
            -P ${KIT_SUITES_SCRIPT}
    BYPRODUCTS ${list_file} VERBATIM)
  # ctest reads this file; the suites are known only once the program is
  # built, so it reads the list the build left behind.
  file(GENERATE OUTPUT ${include_file} CONTENT "\
if(EXISTS \"${list_file}\")
  file(STRINGS \"${list_file}\" suites)
  list(REMOVE_ITEM suites FuzzSeeds)
  foreach(suite IN LISTS suites)
    set(timeout ${KIT_TEST_TIMEOUT})
${timeout_code}    add_test(\"${KD_PREFIX}${module}.\${suite}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${KD_PREFIX}${module}.\${suite}\" PROPERTIES
      WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" ENVIRONMENT \"${KD_ENV}\" TIMEOUT \${timeout})
  endforeach()
${together_code}else()
  add_test(\"${KD_PREFIX}${module}_NOT_BUILT\" \"${KD_PREFIX}${module}_NOT_BUILT\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# kit_add_tests(<lib> [FONTS] [DEPS extra...] [TIMEOUTS Suite seconds...]
#               [TOGETHER Suite...])
# All tests/*_test.cpp of the calling module become ONE GoogleTest program,
# linked with <lib>, the shared test support and gtest_main: linking a
# program (above all under the sanitizers) costs far more than compiling a
# small test file, so a module pays for one link, not one per file.  The
# files therefore share a program: suite+name pairs are unique within a
# module and file-level helpers live in anonymous namespaces.
#
# The program is named after the module's folder (drawlib_tests,
# tools_assets_ztx_tests, ...); the name is left in KIT_TESTS in the
# caller's scope, e.g. for add_dependencies() on a program the tests run.
# Fixtures under tests/data are reachable through KIT_TEST_DATA.  TIMEOUTS
# gives slow suites their time limits, TOGETHER the suites that also run
# in one process (see kit_discover_tests).  FONTS: the
# program measures or draws real text, and does so with the tests' own
# font set whatever fonts the machine has (testsupport/testfonts.h).
function(kit_add_tests lib)
  cmake_parse_arguments(KT "FONTS" "" "DEPS;TIMEOUTS;TOGETHER" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(SORT tests)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" target "${rel}_tests")
  set(KIT_TESTS ${target} PARENT_SCOPE)
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests})
  target_link_libraries(${target} PRIVATE ${lib} testsupport ${KT_DEPS}
                        GTest::gtest GTest::gtest_main)
  if(KT_FONTS)
    target_link_libraries(${target} PRIVATE testsupport_fonts)
  endif()
  target_precompile_headers(${target} REUSE_FROM kit_gtest_pch)
  target_compile_options(${target} PRIVATE ${KIT_TEST_OPTIONS})
  # In a unity batch a test file is an included file, for which GCC warns
  # that a test class derives from its file's local fixture; both live in
  # the same unit, so nothing is shared across units.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  target_compile_definitions(${target} PRIVATE
    KIT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    KIT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  kit_discover_tests(${target} TIMEOUTS ${KT_TIMEOUTS} TOGETHER ${KT_TOGETHER})
endfunction()

# kit_add_library(<name> [DEPS ...]): a static library of src/*.cpp with
# include/ public.
function(kit_add_library name)
  cmake_parse_arguments(KL "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kitplatform ${KL_DEPS})
endfunction()

# kit_add_fuzz(<target> <source> DEPS <libraries>)
# A libFuzzer target over one reader of outside input: <source> defines
# LLVMFuzzerTestOneInput and calls the reader as its program does.  Built
# only with -DKIT_FUZZ=ON (scripts/fuzz), as the program <target>_fuzz in
# build/fuzz/fuzz (the suffix keeps it apart from the kit's programs); it
# sees the module's src/ and tests/ headers, as the module's tests do.
# Its seeds are written by the test case FuzzSeeds.<target> of the
# module's test program, which scripts/fuzz runs with KIT_FUZZ_SEED_DIR
# set.  The target kit_fuzz builds every fuzz target and those test
# programs, and kit-fuzz.txt lists "target<TAB>program<TAB>test program".
function(kit_add_fuzz target source)
  if(NOT KIT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(KF "" "" "DEPS" ${ARGN})
  set(exe ${target}_fuzz)
  add_executable(${exe} ${source})
  target_link_libraries(${exe} PRIVATE ${KF_DEPS})
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                            ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${exe} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz UNITY_BUILD OFF)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" tests "${rel}_tests")
  set_property(GLOBAL APPEND PROPERTY KIT_FUZZ_TARGETS "${target}:${tests}")
endfunction()

# Runs once every module is read (the test programs are declared after
# their fuzz targets, or in other folders).
function(kit_fuzz_finish)
  get_property(entries GLOBAL PROPERTY KIT_FUZZ_TARGETS)
  add_custom_target(kit_fuzz)
  set(lines "")
  foreach(entry ${entries})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 tests)
    add_dependencies(kit_fuzz ${target}_fuzz)
    set(program "")
    if(TARGET ${tests})
      add_dependencies(kit_fuzz ${tests})
      set(program "$<TARGET_FILE:${tests}>")
    endif()
    string(APPEND lines "${target}\t$<TARGET_FILE:${target}_fuzz>\t${program}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/kit-fuzz.txt CONTENT "${lines}")
endfunction()
if(KIT_FUZZ)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kit_fuzz_finish)
endif()
