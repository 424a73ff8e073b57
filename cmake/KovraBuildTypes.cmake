# Included before project(): project() caches empty flags for a build type
# it does not know, and a cached value is never replaced by a later default.
#
# Development builds (scripts/run, scripts/test): optimised only as far as
# keeps the code debuggable, with line tables for backtraces and asserts on.
# Benchmarks and releases choose RelWithDebInfo or Release.
set(CMAKE_C_FLAGS_DEVELOP "-Og -g1" CACHE STRING "C flags of Develop builds")
set(CMAKE_CXX_FLAGS_DEVELOP "-Og -g1" CACHE STRING "C++ flags of Develop builds")
set(CMAKE_EXE_LINKER_FLAGS_DEVELOP "" CACHE STRING "Linker flags of Develop builds")
set(CMAKE_SHARED_LINKER_FLAGS_DEVELOP "" CACHE STRING "Linker flags of Develop builds")
set(CMAKE_STATIC_LINKER_FLAGS_DEVELOP "" CACHE STRING "Archiver flags of Develop builds")
set(CMAKE_MODULE_LINKER_FLAGS_DEVELOP "" CACHE STRING "Linker flags of Develop builds")
mark_as_advanced(CMAKE_C_FLAGS_DEVELOP CMAKE_CXX_FLAGS_DEVELOP CMAKE_EXE_LINKER_FLAGS_DEVELOP
                 CMAKE_SHARED_LINKER_FLAGS_DEVELOP CMAKE_STATIC_LINKER_FLAGS_DEVELOP
                 CMAKE_MODULE_LINKER_FLAGS_DEVELOP)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Develop CACHE STRING "Build type: Develop, RelWithDebInfo or Release" FORCE)
endif()
