# Helpers shared by every folder's CMakeLists.txt.

# nuv_glob_sources(<var> <dir>): the .cpp files of a folder tree, without its
# tests/, bench/ and tools/ subfolders (those build into their own targets).
function(nuv_glob_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER found EXCLUDE REGEX "/(tests|bench|tools)/")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# nuv_add_test(<name> <dir> LIBS ...): one test executable per library, made
# of every <dir>/*_test.cpp, with each test case registered in ctest.
function(nuv_add_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*.h)
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "NUV_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
