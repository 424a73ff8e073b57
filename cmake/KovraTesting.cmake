include(GoogleTest)

# Test files join one executable per area and kind: <area>_tests for unit
# tests, <area>_integration_tests for tests against the local backend. One
# executable's files are compiled a batch at a time and linked once, where a
# program per folder read the same headers again for every one or two files.
# The executables are made by kovra_add_area_targets, once every folder has
# named its files; a group's name (the first argument below) is how its folder
# adds definitions and dependencies to the executable it joined.

# Remembers which executables an area's tests need, for kovra_add_area_targets.
function(kovra_note_area_dependency label target)
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_AREAS ${label})
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_AREA_TARGETS_${label} ${target})
endfunction()

function(kovra_collect_tests group label kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "-" "_" area "${label}")
  if(kind STREQUAL "integration")
    set(executable "${area}_integration_tests")
  else()
    set(executable "${area}_tests")
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_EXECUTABLES ${executable})
  set_property(GLOBAL PROPERTY KOVRA_TEST_GROUP_${group} ${executable})
  set_property(GLOBAL PROPERTY KOVRA_TEST_LABEL_${executable} ${label})
  set_property(GLOBAL PROPERTY KOVRA_TEST_KIND_${executable} ${kind})
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_SOURCES_${executable} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_LIBS_${executable} ${ARG_LIBS})
  kovra_note_area_dependency(${label} ${executable})
endfunction()

# kovra_add_tests(<group> LABEL <label> SOURCES <files...> LIBS <targets...>)
# GoogleTest files; every test in them carries the area label so that
# `ctest -L <label>` runs one area alone.
function(kovra_add_tests group)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  kovra_collect_tests(${group} ${ARG_LABEL} unit SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
endfunction()

# kovra_add_integration_tests(<group> LABEL <label> SOURCES <files...> LIBS <targets...>)
# Tests that talk to the local backend instance the test run starts (the
# kovra_local_backend fixture); they share it one at a time.
function(kovra_add_integration_tests group)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  kovra_collect_tests(${group} ${ARG_LABEL} integration SOURCES ${ARG_SOURCES}
                      LIBS ${ARG_LIBS} kovra_local_backend_test_support)
  # The fixture that starts the instance runs the local backend's executable.
  kovra_note_area_dependency(${ARG_LABEL} kovra-local-backend)
endfunction()

# kovra_test_definitions(<group> <definitions...>)
# Preprocessor definitions for the executable the group joined. Groups of one
# executable must agree on a definition they share.
function(kovra_test_definitions group)
  get_property(executable GLOBAL PROPERTY KOVRA_TEST_GROUP_${group})
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_DEFINITIONS_${executable} ${ARGN})
endfunction()

# kovra_test_dependencies(<group> <targets...>)
# Targets built before the executable the group joined (programs its tests run).
function(kovra_test_dependencies group)
  get_property(executable GLOBAL PROPERTY KOVRA_TEST_GROUP_${group})
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_DEPENDENCIES_${executable} ${ARGN})
endfunction()

function(kovra_add_test_executable executable)
  get_property(label GLOBAL PROPERTY KOVRA_TEST_LABEL_${executable})
  get_property(kind GLOBAL PROPERTY KOVRA_TEST_KIND_${executable})
  get_property(sources GLOBAL PROPERTY KOVRA_TEST_SOURCES_${executable})
  get_property(libs GLOBAL PROPERTY KOVRA_TEST_LIBS_${executable})
  get_property(definitions GLOBAL PROPERTY KOVRA_TEST_DEFINITIONS_${executable})
  get_property(dependencies GLOBAL PROPERTY KOVRA_TEST_DEPENDENCIES_${executable})
  list(REMOVE_DUPLICATES libs)
  add_executable(${executable} ${sources})
  set_target_properties(${executable} PROPERTIES UNITY_BUILD_BATCH_SIZE
                                                 ${KOVRA_TEST_UNITY_BATCH_SIZE})
  target_include_directories(${executable} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${executable} PRIVATE ${libs} GTest::gmock GTest::gtest_main)
  if(definitions)
    list(REMOVE_DUPLICATES definitions)
    target_compile_definitions(${executable} PRIVATE ${definitions})
  endif()
  if(dependencies)
    add_dependencies(${executable} ${dependencies})
  endif()
  set(properties LABELS ${label})
  if(kind STREQUAL "integration")
    list(APPEND properties FIXTURES_REQUIRED kovra_local_backend
                           RESOURCE_LOCK kovra_local_backend)
  endif()
  gtest_discover_tests(${executable} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# Makes the test executables, and kovra-tests-<area> for every area seen so
# far: building it builds everything `ctest -L <area>` runs. Called once, after
# every test is added.
function(kovra_add_area_targets)
  get_property(executables GLOBAL PROPERTY KOVRA_TEST_EXECUTABLES)
  list(REMOVE_DUPLICATES executables)
  foreach(executable IN LISTS executables)
    kovra_add_test_executable(${executable})
  endforeach()

  get_property(areas GLOBAL PROPERTY KOVRA_TEST_AREAS)
  list(REMOVE_DUPLICATES areas)
  foreach(area IN LISTS areas)
    get_property(targets GLOBAL PROPERTY KOVRA_TEST_AREA_TARGETS_${area})
    list(REMOVE_DUPLICATES targets)
    add_custom_target(kovra-tests-${area})
    add_dependencies(kovra-tests-${area} ${targets})
  endforeach()
endfunction()
