# Run by ctest (cmake -P) before it reads a test program's tests: lists the
# program's GoogleTest cases and writes one ctest test per test suite, named
# "<suite>@<program>" and running "--gtest_filter=<suite>.*", with a time-out
# of 120 s a case (at most 1200 s).
#
# One process a suite instead of one a case: starting a test program (its
# shared libraries mapped and relocated, Qt and the platform set up) cost
# more processor time than most of its cases, and the cases of one suite
# share their fixture and set each other up anyway. The program name keeps
# apart the suites that two programs name alike.
#
# -D EXE=<program> -D OUT=<file to write> -D WORKDIR=<folder> -D ENVIRONMENT=<k=v;...>
cmake_minimum_required(VERSION 3.25)
get_filename_component(program "${EXE}" NAME)
execute_process(COMMAND "${EXE}" --gtest_list_tests WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main|^$")
    continue()
  endif()
  if(line MATCHES "^  ")
    # A case of the current suite; DISABLED_ cases do not run unasked.
    string(STRIP "${line}" case)
    if(suite AND NOT case MATCHES "^DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  else()
    # "Suite." or "Instance/Suite/0.  # TypeParam = ...".
    string(REGEX REPLACE "\\.( +#.*)?$" "" suite "${line}")
    if(suite MATCHES "^DISABLED_|[^-A-Za-z0-9_/]")
      set(suite "")
    elseif(NOT DEFINED count_${suite})
      set(count_${suite} 0)
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()
set(script "")
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  math(EXPR timeout "${count_${suite}} * 120")
  if(timeout GREATER 1200)
    set(timeout 1200)
  endif()
  string(APPEND script "add_test([==[${suite}@${program}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}@${program}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
    "TIMEOUT ${timeout} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endforeach()
file(WRITE "${OUT}" "${script}")
