# Run by CTest (a test include file): registers the tests of one GoogleTest
# program as a few CTest tests, each running several suites in one process.
# Starting an instrumented program, its Qt and its fonts, and its leak check
# at exit cost more than most suites: a process for each suite spent about
# half of the tests' processor time there. So the suites are taken in the
# program's order and packed into tests of about RZ_BATCH seconds each (from
# the times of an earlier run); a suite that took longer than RZ_SPLIT
# seconds is packed test by test, so that it cannot hold up the end of a run
# on its own. A test of one suite keeps the suite's name; a test of several
# is named after its first with the count of the others ("app:Suite+3"), and
# its command line's filter lists them all.
#
# Expects RZ_EXE (the program), RZ_PREFIX (put before each suite's name),
# RZ_LIST (where the program's suite list is kept between runs), RZ_COSTS
# (a file of "suite seconds" lines from an earlier run, written by
# scripts/suite-costs: CTest starts the costliest tests first, so that a long
# one does not end the run alone), RZ_TIMEOUT (seconds a test of the program
# may take on a slow machine), RZ_SPLIT and RZ_BATCH.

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

# The test being packed: its filter patterns, its first unit's name, and its
# cost and test count so far.
set(_batch_patterns "")
set(_batch_first "")
set(_batch_units 0)
set(_batch_cost 0)
set(_batch_count 0)

function(_rz_emit_batch)
  if(_batch_units EQUAL 0)
    return()
  endif()
  if(_batch_units EQUAL 1)
    set(_name "${RZ_PREFIX}${_batch_first}")
  else()
    math(EXPR _others "${_batch_units} - 1")
    set(_name "${RZ_PREFIX}${_batch_first}+${_others}")
  endif()
  list(JOIN _batch_patterns ":" _filter)
  add_test("${_name}" "${RZ_EXE}" "--gtest_filter=${_filter}")
  math(EXPR _timeout "${_batch_count} * ${RZ_TIMEOUT}")
  if(_timeout GREATER 1800)
    set(_timeout 1800)
  endif()
  if(_batch_cost LESS 1)
    set(_batch_cost 1)
  endif()
  set_tests_properties("${_name}" PROPERTIES COST "${_batch_cost}" TIMEOUT "${_timeout}"
                       LABELS "${_program}")
  set(_batch_patterns "" PARENT_SCOPE)
  set(_batch_first "" PARENT_SCOPE)
  set(_batch_units 0 PARENT_SCOPE)
  set(_batch_cost 0 PARENT_SCOPE)
  set(_batch_count 0 PARENT_SCOPE)
endfunction()

# Adds one unit (a whole suite or one test of it) to the test being packed,
# first closing that test when the unit would take it past RZ_BATCH.
macro(_rz_pack _unit _pattern _cost _count)
  math(EXPR _sum "${_batch_cost} + ${_cost}")
  if(_batch_units GREATER 0 AND _sum GREATER RZ_BATCH)
    _rz_emit_batch()
  endif()
  if(_batch_units EQUAL 0)
    set(_batch_first "${_unit}")
  endif()
  list(APPEND _batch_patterns "${_pattern}")
  math(EXPR _batch_units "${_batch_units} + 1")
  math(EXPR _batch_cost "${_batch_cost} + ${_cost}")
  math(EXPR _batch_count "${_batch_count} + ${_count}")
endmacro()

set(_suite "")
set(_tests "")
macro(_rz_flush)
  list(LENGTH _tests _count)
  if(NOT _suite STREQUAL "" AND _count GREATER 0)
    # Unmeasured suites count two seconds a test.
    math(EXPR _cost "${_count} * 2")
    foreach(_row IN LISTS _costs)
      if(_row MATCHES "^([^ ]+) ([0-9]+)[.0-9]*$" AND CMAKE_MATCH_1 STREQUAL "${RZ_PREFIX}${_suite}")
        set(_cost "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(_cost GREATER RZ_SPLIT AND _count GREATER 1)
      math(EXPR _each "${_cost} / ${_count} + 1")
      foreach(_test IN LISTS _tests)
        _rz_pack("${_suite}.${_test}" "${_suite}.${_test}" ${_each} 1)
      endforeach()
    else()
      _rz_pack("${_suite}" "${_suite}.*" ${_cost} ${_count})
    endif()
  endif()
endmacro()

foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_next "${CMAKE_MATCH_1}")
    _rz_flush()
    set(_suite "${_next}")
    set(_tests "")
  elseif(_line MATCHES "^  ([^ ]+)")
    set(_test "${CMAKE_MATCH_1}")
    if(NOT _test MATCHES "^DISABLED_")
      list(APPEND _tests "${_test}")
    endif()
  endif()
endforeach()
_rz_flush()
_rz_emit_batch()
