# Helpers shared by every folder's CMakeLists.txt.

# nuv_glob_sources(<var> <dir> [EXCLUDE <subfolder>...]): the .cpp files of a
# folder tree, without its tests/, bench/ and tools/ subfolders (those build
# into their own targets) and without the named subfolders of <dir> (folders
# that are libraries of their own, such as connect/app/tracelog).
function(nuv_glob_sources var dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  # Only below <dir>: the folders above it may be named so too (tools/uninstaller).
  set(kept)
  foreach(f ${found})
    file(RELATIVE_PATH rel ${dir} ${f})
    if(NOT rel MATCHES "(^|/)(tests|bench|tools)/")
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(found ${kept})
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

# Precompiled headers of GoogleTest, GoogleMock, the common standard headers
# and Qt, one per target. Off by default: measured with GCC 12 on this
# suite, a target's header image is 120 to 190 MB, and loading it costs each
# file about as much system time as it saves in parsing, before the images
# themselves are compiled; a whole test program built with them took 15 %
# more processor time. NUV_PRECOMPILED_HEADERS=ON brings them back (worth
# measuring again with another compiler).
option(NUV_PRECOMPILED_HEADERS "Precompile the GoogleTest, Qt and standard headers" OFF)
set(NUV_STD_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread> <utility> <vector>)
set(NUV_QT_PCH_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtGui/QPainter>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog>)

# A target links Qt when it names plat_ui or nuvtesting_ui, or a library that
# nuv_folder_library() made with plat_ui among its DEPS (NUV_WINDOWED).
function(nuv_links_windows var)
  set(found OFF)
  foreach(lib ${ARGN})
    if(lib STREQUAL "plat_ui" OR lib STREQUAL "nuvtesting_ui")
      set(found ON)
    elseif(TARGET ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(NOT aliased)
        get_target_property(windowed ${lib} NUV_WINDOWED)
        if(windowed)
          set(found ON)
        endif()
      endif()
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

function(nuv_precompile_test_headers target)
  if(NUV_PRECOMPILED_HEADERS)
    nuv_links_windows(windowed ${ARGN})
    set(qt)
    if(windowed)
      set(qt ${NUV_QT_PCH_HEADERS})
    endif()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${NUV_STD_PCH_HEADERS} ${qt})
  endif()
endfunction()

# nuv_qt_precompiled_headers(<target>...): for targets with windows.
function(nuv_qt_precompiled_headers)
  if(NUV_PRECOMPILED_HEADERS)
    foreach(target ${ARGN})
      if(TARGET ${target})
        target_precompile_headers(${target} PRIVATE ${NUV_STD_PCH_HEADERS} ${NUV_QT_PCH_HEADERS})
      endif()
    endforeach()
  endif()
endfunction()

# Test programs compiled as unity builds: CMake joins each program's test
# files in batches, so GoogleTest's, GoogleMock's and the libraries' headers
# are parsed once per batch instead of once per file. Measured on the data
# library's test program, it cut its processor time to about a third. A
# developer's folder keeps it off (a change to one test file recompiles that
# file alone); scripts/setup.sh turns it on for the full build. What one test
# file keeps to itself meets the other files of its batch there, so
# scripts/check-unity-names (a ctest test) refuses file-local names and
# macros that two files of one program share.
option(NUV_UNITY_TESTS "Compile each test program's files in unity batches" OFF)
# Sixteen files a batch: joining two batches of eight cut their processor
# time by about a quarter, for the libraries (optimised) and for the test
# programs (unoptimised) alike; what is left per batch is mostly the code
# itself.
set(NUV_UNITY_BATCH_SIZE 16 CACHE STRING "Files per unity batch")
# The libraries too: their files include the same platform, Qt and standard
# headers over and over. The same check covers them (a library is the .cpp
# files below the folder of its CMakeLists.txt, less tests/, bench/, tools/
# and the subfolders that are libraries of their own).
option(NUV_UNITY_LIBRARIES "Compile each library's files in unity batches" OFF)

# nuv_unity_build(<target>...): batch a library's files when asked.
function(nuv_unity_build)
  if(NUV_UNITY_LIBRARIES)
    foreach(target ${ARGN})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${NUV_UNITY_BATCH_SIZE})
    endforeach()
  endif()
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
  # Test cases are written with Windows-1252 bytes and must not depend on the
  # locale of whoever runs them: every test program starts on page 1252
  # unless NUV_ANSI_CODEPAGE says otherwise, and tests of UTF-8 behaviour set
  # the page themselves. Sound goes to the recording null device unless
  # NUV_WAVE_DEVICE says otherwise, so no test plays through the speakers.
  set(ansi_page ${CMAKE_BINARY_DIR}/nuv_test_ansi_page.cpp)
  set(ansi_page_text "// Generated by nuv_add_test: the test programs' ANSI page and sound device.\n#include <cstdlib>\n"
    "__attribute__((constructor(101))) static void NuvTestAnsiPage() {\n"
    "  setenv(\"NUV_ANSI_CODEPAGE\", \"1252\", 0);\n  setenv(\"NUV_WAVE_DEVICE\", \"null\", 0);\n}\n")
  if(EXISTS ${ansi_page})
    file(READ ${ansi_page} ansi_page_old)
  else()
    set(ansi_page_old "")
  endif()
  if(NOT ansi_page_old STREQUAL ansi_page_text)
    file(WRITE ${ansi_page} "${ansi_page_text}")
  endif()
  list(APPEND tests ${ansi_page})
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  nuv_precompile_test_headers(${name} ${ARG_LIBS})
  # The code under test keeps the build's optimisation; the test cases
  # themselves gain nothing from it but compile time: unoptimised they
  # compile in about two thirds of the time -O1 takes. Under a sanitizer,
  # whose checks make unoptimised code several times slower, they keep -O1.
  if(NUV_SANITIZE OR NUV_SANITIZE_THREAD)
    set(test_opt -O1)
  else()
    set(test_opt -O0)
  endif()
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${test_opt}>)
  if(NUV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${NUV_UNITY_BATCH_SIZE})
  endif()
  nuv_discover_suites(${name} "NUV_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# nuv_discover_suites(<test program> <environment>): one ctest test per
# GoogleTest suite of the program (cmake/NuvSuiteTests.cmake), listed when
# ctest starts and listed again only when the program was rebuilt.
set(NUV_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/NuvSuiteTests.cmake)
function(nuv_discover_suites target environment)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(NOT EXISTS [==[${tests_file}]==] OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${tests_file}]==])
  execute_process(COMMAND [==[${CMAKE_COMMAND}]==] [==[-DEXE=$<TARGET_FILE:${target}>]==]
    [==[-DOUT=${tests_file}]==] [==[-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}]==]
    [==[-DENVIRONMENT=${environment}]==] -P [==[${NUV_SUITE_TESTS_SCRIPT}]==] RESULT_VARIABLE listed
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing)
  # A program that is not built, or cannot list its cases, is one failing
  # test (a developer's folder may build only some programs: ask for them
  # with -R).
  if(NOT listed EQUAL 0)
    file(REMOVE [==[${tests_file}]==])
    add_test([==[${target}_NOT_LISTED]==] [==[$<TARGET_FILE:${target}>]==] --gtest_list_tests)
    return()
  endif()
endif()
include([==[${tests_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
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
  nuv_unity_build(${target})
  nuv_links_windows(windowed ${ARG_DEPS})
  if(windowed)
    set_target_properties(${target} PROPERTIES NUV_WINDOWED ON)
    nuv_qt_precompiled_headers(${target})
  endif()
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

# nuv_use_test_compiler(<dir> <launcher command>...): every test program
# (<name>_test) and benchmark (<name>_bench) defined in <dir> and below
# compiles through the launcher command (CMakeLists.txt, NUV_TEST_COMPILER).
function(nuv_use_test_compiler dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "_(test|bench)$")
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${ARGN}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    nuv_use_test_compiler(${sub} ${ARGN})
  endforeach()
endfunction()
