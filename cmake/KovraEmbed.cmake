# kovra_embed_files(<target> NAMESPACE <ns> FILES <files...>)
# Builds a static library holding the exact bytes of each file, looked up by
# file name through the generated header "<target>.h".
function(kovra_embed_files target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated")
  set(header "${out_dir}/${target}.h")
  set(source "${out_dir}/${target}.cpp")
  set(abs_files "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(abs "${file}" ABSOLUTE)
    list(APPEND abs_files "${abs}")
  endforeach()
  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND ${CMAKE_COMMAND}
      "-DHEADER=${header}" "-DSOURCE=${source}" "-DNAMESPACE=${ARG_NAMESPACE}"
      "-DTARGET=${target}" "-DFILES=${abs_files}"
      -P "${PROJECT_SOURCE_DIR}/cmake/KovraEmbedGenerate.cmake"
    DEPENDS ${abs_files} "${PROJECT_SOURCE_DIR}/cmake/KovraEmbedGenerate.cmake"
    COMMENT "Embedding ${target}"
    VERBATIM)
  add_library(${target} STATIC "${source}" "${header}")
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
