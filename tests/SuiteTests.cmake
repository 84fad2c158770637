# Run by CTest (a test include file): registers one test for each GoogleTest
# suite of a test program, which runs that suite in one process. Starting an
# instrumented program costs far more than most of its tests, so a process
# for each test would spend most of the run starting programs. A suite that
# took longer than RZ_SPLIT seconds in an earlier run is registered test by
# test instead, so that it cannot hold up the end of a run on its own.
#
# Expects RZ_EXE (the program), RZ_PREFIX (put before each suite's name),
# RZ_LIST (where the program's suite list is kept between runs), RZ_COSTS
# (a file of "suite seconds" lines from an earlier run, written by
# scripts/suite-costs: CTest starts the costliest tests first, so that a long
# one does not end the run alone), RZ_TIMEOUT (seconds a test of the program
# may take on a slow machine) and RZ_SPLIT.

if(NOT EXISTS "${RZ_EXE}")
  add_test("${RZ_PREFIX}NOT_BUILT" "${RZ_EXE}")
  return()
endif()

# The list is made again only when the program is newer than it.
if(NOT EXISTS "${RZ_LIST}" OR "${RZ_EXE}" IS_NEWER_THAN "${RZ_LIST}")
  execute_process(COMMAND "${RZ_EXE}" --gtest_list_tests
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc
                  TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    message(WARNING "${RZ_EXE} --gtest_list_tests failed (${_rc}): ${_err}")
    add_test("${RZ_PREFIX}LIST_FAILED" "${RZ_EXE}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${RZ_LIST}" "${_out}")
endif()
file(STRINGS "${RZ_LIST}" _lines)

get_filename_component(_program "${RZ_EXE}" NAME)
set(_costs "")
if(EXISTS "${RZ_COSTS}")
  file(STRINGS "${RZ_COSTS}" _costs REGEX "^${RZ_PREFIX}")
endif()

set(_suite "")
set(_tests "")
function(_rz_flush)
  list(LENGTH _tests _count)
  if(NOT _suite STREQUAL "" AND _count GREATER 0)
    set(_name "${RZ_PREFIX}${_suite}")
    # Unmeasured suites count two seconds a test.
    math(EXPR _cost "${_count} * 2")
    foreach(_row IN LISTS _costs)
      if(_row MATCHES "^([^ ]+) ([0-9]+)[.0-9]*$" AND CMAKE_MATCH_1 STREQUAL _name)
        set(_cost "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(_cost GREATER RZ_SPLIT AND _count GREATER 1)
      math(EXPR _each "${_cost} / ${_count} + 1")
      foreach(_test IN LISTS _tests)
        add_test("${_name}.${_test}" "${RZ_EXE}" "--gtest_filter=${_suite}.${_test}")
        set_tests_properties("${_name}.${_test}" PROPERTIES COST "${_each}" TIMEOUT "${RZ_TIMEOUT}"
                             LABELS "${_program}")
      endforeach()
    else()
      add_test("${_name}" "${RZ_EXE}" "--gtest_filter=${_suite}.*")
      math(EXPR _timeout "${_count} * ${RZ_TIMEOUT}")
      if(_timeout GREATER 1800)
        set(_timeout 1800)
      endif()
      set_tests_properties("${_name}" PROPERTIES COST "${_cost}" TIMEOUT "${_timeout}"
                           LABELS "${_program}")
    endif()
  endif()
endfunction()

foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    _rz_flush()
    set(_suite "${CMAKE_MATCH_1}")
    set(_tests "")
  elseif(_line MATCHES "^  ([^ ]+)")
    set(_test "${CMAKE_MATCH_1}")
    if(NOT _test MATCHES "^DISABLED_")
      list(APPEND _tests "${_test}")
    endif()
  endif()
endforeach()
_rz_flush()
