# Run by CTest (a test include file): registers one test for each GoogleTest
# suite of a test program, which runs that suite in one process. Starting an
# instrumented program costs far more than most of its tests, so a process
# for each test would spend most of the run starting programs.
#
# Expects RZ_EXE (the program), RZ_PREFIX (put before each suite's name),
# RZ_LIST (where the program's suite list is kept between runs), RZ_COSTS
# (a file of "name seconds" lines from an earlier run, written by
# scripts/suite-costs: CTest starts the costliest tests first, so that a long
# one does not end the run alone) and RZ_TIMEOUT (seconds a test of the
# program may take on a slow machine).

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
set(_count 0)
macro(_rz_flush)
  if(NOT _suite STREQUAL "" AND _count GREATER 0)
    set(_name "${RZ_PREFIX}${_suite}")
    add_test("${_name}" "${RZ_EXE}" "--gtest_filter=${_suite}.*")
    # Unmeasured suites count two seconds a test.
    math(EXPR _cost "${_count} * 2")
    foreach(_row IN LISTS _costs)
      if(_row MATCHES "^([^ ]+) ([0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL _name)
        set(_cost "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    math(EXPR _timeout "${_count} * ${RZ_TIMEOUT}")
    if(_timeout GREATER 1800)
      set(_timeout 1800)
    endif()
    set_tests_properties("${_name}" PROPERTIES COST "${_cost}" TIMEOUT "${_timeout}"
                         LABELS "${_program}")
  endif()
endmacro()

foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    _rz_flush()
    set(_suite "${CMAKE_MATCH_1}")
    set(_count 0)
  elseif(_line MATCHES "^  [^ ]")
    if(NOT _line MATCHES "^  DISABLED_")
      math(EXPR _count "${_count} + 1")
    endif()
  endif()
endforeach()
_rz_flush()
