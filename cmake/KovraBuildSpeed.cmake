# How the tree is compiled and linked. Measured with scripts/build-times: most
# of a build is the compiler front end reading the same standard library,
# GoogleTest and JSON headers for every file, and optimising test code that
# never needed it.

# mold links a test executable in a fraction of the default linker's time.
find_program(KOVRA_MOLD mold)
if(KOVRA_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Each target's sources compiled a batch at a time: the headers every file
# shares are read once per batch instead of once per file.
option(KOVRA_UNITY_BUILD "Compile each target's sources in batches" ON)
set(KOVRA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
# Test files are small beside the test framework's headers they all read.
set(KOVRA_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a test executable")
if(KOVRA_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KOVRA_UNITY_BATCH_SIZE})
endif()

# kovra_compile_alone(<sources...>)
# Keeps sources of the current folder out of the batches. GCC checks that a
# type declared in a header holds nothing private to one file
# (-Wsubobject-linkage); in a batch every source counts as a header, so a
# coroutine that keeps a lambda, or a value of a type from its file's anonymous
# namespace, across a suspension trips the check. Compiled alone, such a
# source is read as what it is, and the check stays on everywhere.
function(kovra_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
