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

# Precompiled headers, shared: the standard headers, and Qt's for targets
# with windows, GoogleTest's and GoogleMock's for test programs, are parsed
# once into a header image per kind of target (nuv_share_precompiled_headers,
# called once the whole tree is defined), and every target of that kind
# compiles on the image. A kind is what the compiler requires of a target
# that reads an image: the same optimisation, position-independent code
# (-fPIC or -fPIE), visibility and per-target options; the image's macros
# must be defined alike in the target (a target may define more).
# Measured with clang 14 on this suite: a test batch compiles in two thirds
# of its time without the image, a library batch in about 70 %, a benchmark
# in 60 %, and an image takes 2 to 5 s to make. (GCC's images are 120 to 190
# MB read whole by every compile, which costs about as much as it saves.)
# A developer's folder keeps them off, so that a file that forgets one of
# those includes fails there too; scripts/setup.sh turns them on.
option(NUV_PRECOMPILED_HEADERS "Compile every target on shared header images (for clang)" OFF)
set(NUV_STD_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread> <utility> <vector>)
set(NUV_QT_PCH_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtGui/QPainter>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog>)
set(NUV_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# nuv_write_if_changed(<file> <text> [<changed var>]): a generated file
# written only when its text changed, so that a new configuration does not
# recompile what reads it; <changed var> tells whether it was written.
function(nuv_write_if_changed file text)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  set(changed OFF)
  if(NOT old STREQUAL text)
    file(WRITE ${file} "${text}")
    set(changed ON)
  endif()
  if(ARGC GREATER 2)
    set(${ARGV2} ${changed} PARENT_SCOPE)
  endif()
endfunction()

# _nuv_link_closure(<var> <items>...): the link items that are targets (or
# Qt's, which are seen only in the folders that looked for Qt: their names
# are enough), with every target whose compile requirements (definitions,
# include folders, options) they pass on to a target that links them.
# $<LINK_ONLY:...> and other expressions carry none that matter here.
function(_nuv_link_closure var)
  set(closure)
  foreach(dep ${ARGN})
    if(dep MATCHES "^Qt6?::")
      list(APPEND closure ${dep})
      continue()
    endif()
    if(dep MATCHES "\\$<" OR NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(aliased ${dep} ALIASED_TARGET)
    if(aliased)
      set(dep ${aliased})
    endif()
    get_property(known GLOBAL PROPERTY _nuv_closure_${dep} SET)
    if(known)
      get_property(sub GLOBAL PROPERTY _nuv_closure_${dep})
    else()
      get_target_property(links ${dep} INTERFACE_LINK_LIBRARIES)
      set(sub)
      if(links)
        _nuv_link_closure(sub ${links})
      endif()
      list(APPEND sub ${dep})
      set_property(GLOBAL PROPERTY _nuv_closure_${dep} ${sub})
    endif()
    list(APPEND closure ${sub})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(${var} ${closure} PARENT_SCOPE)
endfunction()

# _nuv_pch_kind(<target> <var>): the target's kind of header image, empty
# for a target that compiles without one.
function(_nuv_pch_kind target var)
  set(${var} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(skip ${target} DISABLE_PRECOMPILE_HEADERS)
  if(own OR reused OR skip)
    return()
  endif()
  set(gui OFF)
  set(qt OFF)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links)
    _nuv_link_closure(closure ${links})
    foreach(t ${closure})
      if(t MATCHES "^Qt6?::Widgets$")
        set(gui ON)
      elseif(t MATCHES "^Qt6?::")
        set(qt ON)
      endif()
    endforeach()
  endif()
  # Qt without its widgets defines less than the windowed image expects.
  if(qt AND NOT gui)
    return()
  endif()
  get_target_property(test ${target} NUV_TEST_PROGRAM)
  if(gui OR NOT type STREQUAL "EXECUTABLE")
    set(pic PIC)
  else()
    set(pic PIE)
  endif()
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options "")
  endif()
  if(NOT visibility)
    set(visibility default)
  endif()
  if(NOT inlines)
    set(inlines OFF)
  endif()
  if(test)
    set(test ON)
  else()
    set(test OFF)
  endif()
  string(JOIN " " options ${options})
  set(${var} "${test}|${gui}|${pic}|${visibility}|${inlines}|${options}" PARENT_SCOPE)
endfunction()

# _nuv_targets_below(<dir> <var>): every target defined in <dir> and below.
function(_nuv_targets_below dir var)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _nuv_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# nuv_share_precompiled_headers(): one header image per kind of target of
# the whole tree, made by a target of its own (nuv_pch_<n>), and every
# target compiling on the image of its kind.
function(nuv_share_precompiled_headers)
  if(NOT NUV_PRECOMPILED_HEADERS)
    return()
  endif()
  _nuv_targets_below(${CMAKE_SOURCE_DIR} targets)
  # The windowed images are made in this folder, which has not looked for Qt.
  find_package(Qt6 QUIET COMPONENTS Widgets)
  set(empty ${CMAKE_BINARY_DIR}/nuv_pch_empty.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "// Compiled only so that its target makes a header image.\n")
  endif()
  foreach(target ${targets})
    _nuv_pch_kind(${target} kind)
    if(kind STREQUAL "")
      continue()
    endif()
    string(MD5 digest "${kind}")
    string(SUBSTRING ${digest} 0 8 digest)
    set(donor nuv_pch_${digest})
    if(NOT TARGET ${donor})
      string(REPLACE "|" ";" fields "${kind}")
      list(POP_FRONT fields test gui pic visibility inlines)
      add_library(${donor} OBJECT ${empty})
      set(headers ${NUV_STD_PCH_HEADERS})
      if(gui)
        list(APPEND headers ${NUV_QT_PCH_HEADERS})
        target_link_libraries(${donor} PRIVATE Qt6::Widgets)
      endif()
      if(test)
        list(APPEND headers ${NUV_TEST_PCH_HEADERS})
        target_link_libraries(${donor} PRIVATE GTest::gmock GTest::gtest Threads::Threads)
      endif()
      if(pic STREQUAL "PIE")
        set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(${donor} PRIVATE -fPIE)
      endif()
      if(NOT visibility STREQUAL "default")
        set_target_properties(${donor} PROPERTIES CXX_VISIBILITY_PRESET ${visibility})
      endif()
      if(inlines)
        set_target_properties(${donor} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
      endif()
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(options)
        target_compile_options(${donor} PRIVATE ${options})
      endif()
      # No time stamps in the image: one the compiler cache hands back must
      # still match the header list a fresh configuration wrote anew.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${donor} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
      endif()
      target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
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
  nuv_write_if_changed(${ansi_page} "${ansi_page_text}")
  list(APPEND tests ${ansi_page})
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES NUV_TEST_PROGRAM ON)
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
