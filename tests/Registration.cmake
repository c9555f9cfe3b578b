# How a test is registered, one function for each kind:
#
# ca3_add_test(LABEL NAME [NEEDS TARGET...] [ENVIRONMENT VAR=VALUE...] [TIMEOUT S] COMMAND ARGUMENT...)
#     One command, run in a folder of its own.
# ca3_add_gtests(LABEL TARGET [NEEDS TARGET...])
#     Each GoogleTest test of TARGET.
# ca3_add_driver_cases(LABEL TARGET [NEEDS TARGET...] [TIMEOUT S] [ARGUMENTS ARGUMENT...])
#     A test LABEL.CASE for each case that `TARGET --list` names, running
#     `TARGET CASE ARGUMENT...` in a folder of its own; the cases are read
#     when ctest starts, so that the driver's own table is the only list of
#     them.
#
# Every test is labelled LABEL, and exit code 77 is a skip (a GoogleTest
# test: GTEST_SKIP). A test that NEEDS a target, or a tool, that is not
# built is registered all the same (the driver's cases and the GoogleTest
# tests as LABEL.TARGET-not-built), and skipped, naming the packages missing.
#
# ca3_not_built(TARGETS TARGET... PACKAGES PACKAGE...)
#     The TARGETs are not built, for want of the PACKAGEs.
# ca3_find_tool(PROGRAM PACKAGE)
#     The installed PROGRAM as the target tool::PROGRAM, which a test NEEDS;
#     not found, it is not built for want of PACKAGE.
#
# The tests of the window and of the real ca3 run in the C locale: ca3 shows
# Qt's own texts in the user's language, and the tests that pick an item of a
# context menu name it as Qt does in English. A test that wants another
# language sets it for the viewer. (The GoogleTest tests draw no Qt text.)
set(CA3_TEST_LOCALE "LANG=set:C.UTF-8;LC_ALL=unset:;LC_MESSAGES=unset:;LANGUAGE=unset:")
set(CA3_TEST_TIMEOUT 180)

function(ca3_not_built)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "TARGETS;PACKAGES")
  ca3_not_built_because(why "${arg_TARGETS}" "${arg_PACKAGES}")
  message(WARNING "${why}; the tests that need them are registered as skipped")
  foreach(target IN LISTS arg_TARGETS)
    set_property(GLOBAL PROPERTY CA3_NOT_BUILT_${target} ${arg_PACKAGES})
  endforeach()
endfunction()

# ca3_not_built_because(OUT TARGETS PACKAGES): in OUT, the sentence that
# says the TARGETS are not built for want of the PACKAGES.
function(ca3_not_built_because out targets packages)
  set(missing "")
  foreach(target IN LISTS targets)
    if(target MATCHES "^tool::(.*)")
      list(APPEND missing "${CMAKE_MATCH_1} not found")
    else()
      list(APPEND missing "${target} not built")
    endif()
  endforeach()
  list(LENGTH packages count)
  set(pronoun them)
  if(count EQUAL 1)
    set(pronoun it)
  endif()
  list(JOIN missing ", " missing)
  list(JOIN packages ", " packages)
  set(${out} "${missing}, for want of ${packages} (scripts/install-deps installs ${pronoun})" PARENT_SCOPE)
endfunction()

function(ca3_find_tool program package)
  string(MAKE_C_IDENTIFIER "CA3_TOOL_${program}" variable)
  find_program(${variable} ${program})
  if(${variable})
    add_executable(tool::${program} IMPORTED GLOBAL)
    set_target_properties(tool::${program} PROPERTIES IMPORTED_LOCATION ${${variable}})
  else()
    ca3_not_built(TARGETS tool::${program} PACKAGES ${package})
  endif()
endfunction()

# ca3_why_not_built(OUT TARGET...): in OUT, why the TARGETs that are not
# built are not; empty when all are.
function(ca3_why_not_built out)
  set(missing_targets "")
  set(missing_packages "")
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      continue()
    endif()
    get_property(packages GLOBAL PROPERTY CA3_NOT_BUILT_${target})
    if(NOT packages)
      message(FATAL_ERROR "${target} is not a target, and no ca3_not_built says what it lacks")
    endif()
    list(APPEND missing_targets ${target})
    list(APPEND missing_packages ${packages})
  endforeach()
  set(why "")
  if(missing_targets)
    list(REMOVE_DUPLICATES missing_packages)
    ca3_not_built_because(why "${missing_targets}" "${missing_packages}")
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

# ca3_add_skipped_test(LABEL NAME WHY): a test that only says WHY it is skipped.
function(ca3_add_skipped_test label name why)
  add_test(NAME ${name} COMMAND sh -c "echo \"$1\"; exit 77" sh "${why}")
  set_tests_properties(${name} PROPERTIES LABELS ${label} SKIP_RETURN_CODE 77)
endfunction()

function(ca3_add_test label name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "NEEDS;ENVIRONMENT;COMMAND")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ca3_add_test(${label} ${name}): unknown ${arg_UNPARSED_ARGUMENTS}")
  endif()
  ca3_why_not_built(why ${arg_NEEDS})
  if(why)
    ca3_add_skipped_test(${label} ${name} "${why}")
    return()
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${CA3_TEST_TIMEOUT})
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/work/${name})
  file(MAKE_DIRECTORY ${folder})
  add_test(NAME ${name} COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${folder})
  set_tests_properties(${name} PROPERTIES LABELS ${label} SKIP_RETURN_CODE 77 TIMEOUT ${arg_TIMEOUT}
                                          ENVIRONMENT_MODIFICATION "${CA3_TEST_LOCALE}")
  if(arg_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

function(ca3_add_gtests label target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "NEEDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ca3_add_gtests(${label} ${target}): unknown ${arg_UNPARSED_ARGUMENTS}")
  endif()
  ca3_why_not_built(why ${arg_NEEDS})
  if(NOT why)
    ca3_why_not_built(why ${target})
  endif()
  if(why)
    ca3_add_skipped_test(${label} ${label}.${target}-not-built "${why}")
    return()
  endif()
  # Every parameterised suite names its cases; the printed parameter would
  # only add bytes and addresses that change from build to build.
  gtest_discover_tests(${target} NO_PRETTY_VALUES PROPERTIES LABELS ${label})
endfunction()

function(ca3_add_driver_cases label target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "NEEDS;ARGUMENTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ca3_add_driver_cases(${label} ${target}): unknown ${arg_UNPARSED_ARGUMENTS}")
  endif()
  ca3_why_not_built(why ${arg_NEEDS})
  if(NOT why)
    ca3_why_not_built(why ${target})
  endif()
  if(why)
    ca3_add_skipped_test(${label} ${label}.${target}-not-built "${why}")
    return()
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${CA3_TEST_TIMEOUT})
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/work)
  set(arguments "")
  foreach(argument IN LISTS arg_ARGUMENTS)
    string(APPEND arguments " \"${argument}\"")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-cases.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "
execute_process(COMMAND \"$<TARGET_FILE:${target}>\" --list OUTPUT_VARIABLE cases RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  add_test(${label}.${target}-cases \"$<TARGET_FILE:${target}>\" --list)
  set_tests_properties(${label}.${target}-cases PROPERTIES LABELS ${label})
  return()
endif()
string(REPLACE \"\\n\" \";\" cases \"\${cases}\")
foreach(case IN LISTS cases)
  if(case)
    file(MAKE_DIRECTORY \"${folder}/\${case}\")
    add_test(${label}.\${case} \"$<TARGET_FILE:${target}>\" \${case}${arguments})
    set_tests_properties(${label}.\${case} PROPERTIES LABELS ${label} SKIP_RETURN_CODE 77
                         TIMEOUT ${arg_TIMEOUT} WORKING_DIRECTORY \"${folder}/\${case}\"
                         ENVIRONMENT_MODIFICATION \"${CA3_TEST_LOCALE}\")
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
