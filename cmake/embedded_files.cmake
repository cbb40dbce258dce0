# Compiles files into the binary through tools/embed_files.cpp. The generated source depends on
# every input, so a changed page file is picked up by the next build without a manual step.
add_executable(embed_files ${PROJECT_SOURCE_DIR}/tools/embed_files.cpp)
target_link_libraries(embed_files PRIVATE PkgConfig::BROTLI)

# embed_files_source(OUTPUT SYMBOL MODE PATH=FILE...)
function(embed_files_source output symbol mode)
  set(inputs)
  foreach(pair IN LISTS ARGN)
    string(REGEX REPLACE "^[^=]*=" "" file "${pair}")
    list(APPEND inputs "${file}")
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND embed_files ${output} ${symbol} ${mode} ${ARGN}
    DEPENDS embed_files ${inputs}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()
