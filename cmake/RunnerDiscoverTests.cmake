# runner_discover_tests(<target> [WILL_FAIL_MATCHING <regex>] [TIMEOUT <seconds>])
#
# Registers every test of a runner executable with CTest, one CTest test per
# runner test, named <target>/<test name> and run as `<target> --exact
# <test name>`. The tests are found when CTest starts: a generated script,
# included by CTest, lists the executable's tests in JSON form. So `ctest -j`
# runs them in parallel and CTest's own reports (JUnit included) show each.
#
# Tests that the runner ignores by default are registered as disabled. Tests
# whose names match WILL_FAIL_MATCHING are expected to fail (for executables
# that hold failing tests on purpose). A listing that fails registers the one
# test <target>_LISTING_FAILED instead, which fails with the listing's errors.
function(runner_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WILL_FAIL_MATCHING;TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()

  set(script_body [==[
set(runner_exe "@runner_exe@")
# Cross builds run the executable through their emulator (Wine).
set(emulator "@emulator@")
set(runner_target "@target@")
set(will_fail_matching "@arg_WILL_FAIL_MATCHING@")
if(NOT EXISTS "${runner_exe}")
  add_test("${runner_target}_NOT_BUILT" "${runner_target}_NOT_BUILT")
  return()
endif()
execute_process(
  COMMAND "@CMAKE_COMMAND@" -E env RUNNER_ALLOW_UNSTABLE=1
          ${emulator} "${runner_exe}" --list --format json -Z unstable-options
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_status
  TIMEOUT 120)
# A listing that fails is not tried again: the run gets one failing test in
# place of the executable's tests, and its output says why.
if(NOT listing_status EQUAL 0)
  set(failed_test "${runner_target}_LISTING_FAILED")
  string(REPLACE ";" "," listing_errors "${listing_errors}")
  set(failure "listing the tests of ${runner_exe} failed (${listing_status}): ${listing_errors}")
  add_test("${failed_test}" "@CMAKE_COMMAND@" -E echo "${failure}")
  set_tests_properties("${failed_test}" PROPERTIES FAIL_REGULAR_EXPRESSION "listing the tests")
  if(NOT will_fail_matching STREQUAL "" AND failed_test MATCHES "${will_fail_matching}")
    set_tests_properties("${failed_test}" PROPERTIES WILL_FAIL TRUE)
  else()
    message(WARNING "${failure}")
  endif()
  return()
endif()
# One JSON object per line; keep semicolons in names from splitting the list.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(JSON event ERROR_VARIABLE json_error GET "${line}" event)
  if(json_error OR NOT event STREQUAL "discovered")
    continue()
  endif()
  string(JSON name GET "${line}" name)
  string(JSON ignored GET "${line}" ignore)
  set(ctest_name "${runner_target}/${name}")
  add_test("${ctest_name}" ${emulator} "${runner_exe}" --exact "${name}")
  set_tests_properties("${ctest_name}" PROPERTIES TIMEOUT @arg_TIMEOUT@)
  if(ignored)
    set_tests_properties("${ctest_name}" PROPERTIES DISABLED TRUE)
  endif()
  if(NOT will_fail_matching STREQUAL "" AND name MATCHES "${will_fail_matching}")
    set_tests_properties("${ctest_name}" PROPERTIES WILL_FAIL TRUE)
  endif()
endforeach()
]==])

  set(runner_exe "$<TARGET_FILE:${target}>")
  set(emulator "")
  if(CMAKE_CROSSCOMPILING)
    get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
    if(NOT emulator)
      set(emulator "")
    endif()
  endif()
  string(CONFIGURE "${script_body}" script_body @ONLY)

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(script_stem "${CMAKE_CURRENT_BINARY_DIR}/${target}_runner_tests")
  if(multi_config)
    file(GENERATE OUTPUT "${script_stem}-$<CONFIG>.cmake" CONTENT "${script_body}")
    file(WRITE "${script_stem}.cmake"
         "include(\"${script_stem}-\${CTEST_CONFIGURATION_TYPE}.cmake\" OPTIONAL)\n")
  else()
    file(GENERATE OUTPUT "${script_stem}.cmake" CONTENT "${script_body}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script_stem}.cmake")
endfunction()
