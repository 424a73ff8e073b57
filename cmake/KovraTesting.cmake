include(GoogleTest)

# Remembers which executables an area's tests need, for kovra_add_area_targets.
function(kovra_note_area_dependency label target)
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_AREAS ${label})
  set_property(GLOBAL APPEND PROPERTY KOVRA_TEST_AREA_TARGETS_${label} ${target})
endfunction()

# kovra_add_tests(<name> LABEL <label> SOURCES <files...> LIBS <targets...>)
# One GoogleTest binary; every test in it carries the area label so that
# `ctest -L <label>` runs one area alone.
function(kovra_add_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL})
  kovra_note_area_dependency(${ARG_LABEL} ${name})
endfunction()

# kovra_add_integration_tests(<name> LABEL <label> SOURCES <files...> LIBS <targets...>)
# Tests that talk to the local backend instance the test run starts (the
# kovra_local_backend fixture); they share it one at a time.
function(kovra_add_integration_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kovra_local_backend_test_support
                                        GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} FIXTURES_REQUIRED kovra_local_backend
               RESOURCE_LOCK kovra_local_backend)
  kovra_note_area_dependency(${ARG_LABEL} ${name})
  # The fixture that starts the instance runs the local backend's executable.
  kovra_note_area_dependency(${ARG_LABEL} kovra-local-backend)
endfunction()

# Defines kovra-tests-<area> for every area seen so far: building it builds
# everything `ctest -L <area>` runs. Called once, after every test is added.
function(kovra_add_area_targets)
  get_property(areas GLOBAL PROPERTY KOVRA_TEST_AREAS)
  list(REMOVE_DUPLICATES areas)
  foreach(area IN LISTS areas)
    get_property(targets GLOBAL PROPERTY KOVRA_TEST_AREA_TARGETS_${area})
    list(REMOVE_DUPLICATES targets)
    add_custom_target(kovra-tests-${area})
    add_dependencies(kovra-tests-${area} ${targets})
  endforeach()
endfunction()
