# Every test program reuses one precompiled header of GoogleTest and
# GoogleMock: parsing them is most of a small test file's compile time.
file(WRITE ${CMAKE_BINARY_DIR}/kit_gtest_pch.cpp "")
add_library(kit_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/kit_gtest_pch.cpp)
target_link_libraries(kit_gtest_pch PRIVATE GTest::gtest GTest::gmock)
target_precompile_headers(kit_gtest_pch PRIVATE
  <gtest/gtest.h> <gmock/gmock.h> <cstdint> <cstdio> <cstring> <string> <vector>)

# kit_add_tests(<lib> [DEPS extra...])
# Every tests/*_test.cpp of the calling module becomes one GoogleTest program
# linked with <lib>, the shared test support and gtest_main.  Fixtures under
# tests/data are reachable through the KIT_TEST_DATA definition.
function(kit_add_tests lib)
  cmake_parse_arguments(KT "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${lib}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${lib} testsupport ${KT_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_precompile_headers(${target} REUSE_FROM kit_gtest_pch)
    target_compile_definitions(${target} PRIVATE
      KIT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      KIT_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "KIT_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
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
