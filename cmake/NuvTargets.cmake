# Helpers shared by every folder's CMakeLists.txt.

# nuv_glob_sources(<var> <dir> [EXCLUDE <subfolder>...]): the .cpp files of a
# folder tree, without its tests/, bench/ and tools/ subfolders (those build
# into their own targets) and without the named subfolders of <dir> (folders
# that are libraries of their own, such as connect/app/tracelog).
function(nuv_glob_sources var dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER found EXCLUDE REGEX "/(tests|bench|tools)/")
  foreach(sub ${ARG_EXCLUDE})
    set(kept)
    foreach(f ${found})
      file(RELATIVE_PATH rel ${dir} ${f})
      string(FIND "${rel}" "${sub}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept ${f})
      endif()
    endforeach()
    set(found ${kept})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# nuv_add_test(<name> <dir> LIBS ...): one test executable per library, made
# of every <dir>/*_test.cpp, with each test case registered in ctest.
function(nuv_add_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*.h)
  # NUV_TEST_ONLY (a regular expression on file names) keeps a developer's
  # build folder to the test files being worked on, so that another
  # half-written test file of the same library does not stop the build.
  if(NUV_TEST_ONLY)
    list(FILTER tests INCLUDE REGEX "(${NUV_TEST_ONLY})[^/]*$|\\.h$")
    # The target stays (other folders add to it), with no cases of its own.
    set(placeholder ${CMAKE_BINARY_DIR}/nuv_no_tests.cpp)
    if(NOT EXISTS ${placeholder})
      file(WRITE ${placeholder} "// Test files left out by NUV_TEST_ONLY.\n")
    endif()
    list(APPEND tests ${placeholder})
  endif()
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

# nuv_folder_library(<target> [SHARED] [EXCLUDE ...] [DEPS ...] [TEST_LIBS ...]):
# the library of one subsystem folder (every .cpp/.h below it but tests/,
# bench/, tools/ and the subfolders named after EXCLUDE), its test program
# <target>_test from tests/*_test.cpp, and one benchmark program per bench/*.cpp.
function(nuv_folder_library target)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS;TEST_LIBS;EXCLUDE" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  nuv_glob_sources(sources ${dir} EXCLUDE ${ARG_EXCLUDE})
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  nuv_add_test(${target}_test ${dir}/tests LIBS ${target} ${ARG_TEST_LIBS})
  if(NUV_BENCHMARKS)
    file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
    foreach(src ${benches})
      get_filename_component(bench ${src} NAME_WE)
      add_executable(${bench} ${src})
      target_link_libraries(${bench} PRIVATE ${target} benchmark::benchmark)
    endforeach()
  endif()
endfunction()
