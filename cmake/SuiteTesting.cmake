# GoogleTest as Debian builds it (libgtest-dev; in a cross build the target's, unpacked into
# its root by scripts/make-sysroot.sh): linked, never compiled here.
include(GoogleTest)
find_package(GTest 1.12 CONFIG REQUIRED)

# GoogleTest's header and the standard library's, parsed once a build rather than once a
# file: most of a test file's build time, in every preset. Every test binary reuses this
# one precompiled header, so they share its flags. Through it GCC 12 no longer takes the
# library's string code for a system header's, and its known false -Warray-bounds,
# -Wstringop-overflow and -Wrestrict on short strings show.
#
# The tests' own code is built unoptimised, for a quick build: what they test keeps the
# build's optimisation, and that is where their run time goes, under emulation too.
set(SUITE_TEST_OPTIONS -O0 -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/suite_gtest_pch.cpp CONTENT "")
add_library(suite_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/suite_gtest_pch.cpp)
target_link_libraries(suite_gtest_pch PRIVATE suite_warnings GTest::gtest)
target_compile_options(suite_gtest_pch PRIVATE ${SUITE_TEST_OPTIONS})
target_precompile_headers(suite_gtest_pch PRIVATE <gtest/gtest.h> <string> <vector> <optional> <map> <functional>)

add_library(suite_test_support INTERFACE)
target_include_directories(suite_test_support INTERFACE ${CMAKE_SOURCE_DIR}/tests/support)

# The command that runs a target program: under emulation in a cross build.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  string(JOIN " " SUITE_RUN_PREFIX ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  set(SUITE_RUN_PREFIX "")
endif()

# suite_gtest(NAME src... LIBS lib... [ENVIRONMENT VAR=value...]): one GoogleTest binary,
# each test its own CTest case, run with the given environment variables.
# A parameterised case is named by its name generator alone: without NO_PRETTY_VALUES
# the printed parameter would be appended to the CTest name.
function(suite_gtest name)
  cmake_parse_arguments(arg "" "" "LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} suite_test_support suite_warnings GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${SUITE_TEST_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM suite_gtest_pch)
  set(properties LABELS unit)
  if(arg_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES ${properties})
endfunction()

# The sessions of the end-to-end tests read a kernel's log that says nothing: the
# machine's own kernel speaks of whatever runs beside them (the storage beds' errors
# among it). The tests of the real /dev/kmsg take this out of their environment.
set(SUITE_QUIET_KMSG ${CMAKE_BINARY_DIR}/tests/quiet-kernel.kmsg)
file(WRITE ${SUITE_QUIET_KMSG} "")

# suite_e2e(NAME script.py [ARGS...]): an end-to-end test that runs built programs in a
# fresh temporary folder. The script gets the run prefix (emulator) and its arguments.
function(suite_e2e name script)
  add_test(NAME ${name}
           COMMAND ${Python3_EXECUTABLE} ${script} --run-prefix=${SUITE_RUN_PREFIX} ${ARGN})
  # Started before the unit tests (COST), which take a second or less each: a fresh build
  # folder has no times of an earlier run to order by, and a session started last would
  # hold the run up while the other core has nothing left to do.
  set_tests_properties(${name} PROPERTIES LABELS e2e COST 100
                       ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/e2e;PYTHONDONTWRITEBYTECODE=1;SUITE_KMSG=${SUITE_QUIET_KMSG}")
endfunction()

# suite_long_test(NAME... [SANITIZED NAME...] [NATIVE NAME...]): tests that run a program
# for its full default length. CTest starts them first, so the short tests fill the time
# beside them, and the label lets a build that another one already checks at length leave
# them out: ctest -LE long leaves out all of them; ctest -LE '^long$' keeps those named
# after SANITIZED (label long-sanitized), the runs worth their time under the sanitizers
# too; those named after NATIVE (label long-native) are the front-end's sessions whose
# programs the emulated build runs at length in their own tests: ctest -LE long-native.
function(suite_long_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "SANITIZED;NATIVE")
  foreach(name ${arg_UNPARSED_ARGUMENTS})
    set_property(TEST ${name} APPEND PROPERTY LABELS long)
  endforeach()
  foreach(name ${arg_SANITIZED})
    set_property(TEST ${name} APPEND PROPERTY LABELS long-sanitized)
  endforeach()
  foreach(name ${arg_NATIVE})
    set_property(TEST ${name} APPEND PROPERTY LABELS long long-native)
  endforeach()
  foreach(name ${arg_UNPARSED_ARGUMENTS} ${arg_SANITIZED} ${arg_NATIVE})
    set_property(TEST ${name} PROPERTY COST 1000)
  endforeach()
endfunction()

# suite_emulated_once(PROCESSOR NAME...): tests of handling that is the same code on both
# ARM targets (files, streams, judging), which one emulated build runs: the other gives
# them the label emulated-elsewhere, which the test command leaves out there. Natively and
# under the sanitizers they run as any other. PROCESSOR is the CMAKE_SYSTEM_PROCESSOR of
# the build that keeps them.
function(suite_emulated_once processor)
  if(NOT CMAKE_CROSSCOMPILING OR CMAKE_SYSTEM_PROCESSOR STREQUAL processor)
    return()
  endif()
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS emulated-elsewhere)
endfunction()

# suite_sanitized_elsewhere(NAME...): sessions that load the board for their whole length,
# whose code a shorter test already runs under the sanitizers: the sanitizer build gives
# them the label sanitized-elsewhere, which the test command leaves out there.
function(suite_sanitized_elsewhere)
  if(NOT SUITE_SANITIZE)
    return()
  endif()
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS sanitized-elsewhere)
endfunction()

# suite_timed_test(NAME...): tests whose programs work for a set time, however much they
# get done in it (Vistamark draws for its seconds, intstress tests for its seconds), and
# take whatever processor time they are given. Natively they run at the lowest priority
# (nice 19, SUITE_E2E_NICE), so they give way to the builds and the other tests beside
# them and still last their time: no test pins a speed. Not for a program that sets its
# work by a first timed pass (emberfloat, livloops): held back after it, it would take
# longer; nor under emulation, where a program's start and each frame are work enough
# that, held back, a minute's run takes many.
function(suite_timed_test)
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT SUITE_E2E_NICE=19)
endfunction()
