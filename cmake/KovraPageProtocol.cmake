# kovra_page_protocol(<target>)
# Gives <target> the header "ui/view/page_protocol.h", generated from
# web/src/protocol/page_protocol.json (the page's protocol module is generated
# from the same list by web/build.mjs), and compiles the check that the names
# the shell keeps in its own headers say the same.
function(kovra_page_protocol target)
  find_program(KOVRA_NODE node REQUIRED)
  set(out_dir "${CMAKE_BINARY_DIR}/generated/page_protocol")
  set(header "${out_dir}/ui/view/page_protocol.h")
  set(check "${out_dir}/page_protocol_shell_check.cpp")
  set(data "${PROJECT_SOURCE_DIR}/web/src/protocol/page_protocol.json")
  set(generator "${PROJECT_SOURCE_DIR}/web/src/protocol/generate.mjs")
  add_custom_command(
    OUTPUT "${header}" "${check}"
    COMMAND "${KOVRA_NODE}" "${generator}" cpp "${data}" "${header}" "${check}"
    DEPENDS "${data}" "${generator}"
    COMMENT "Generating the page protocol header"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}" "${check}")
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
