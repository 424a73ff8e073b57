include(GoogleTest)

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
endfunction()
