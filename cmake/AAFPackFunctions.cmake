# aafpack_embed_text(INPUT FUNCTION OUT_VAR): generates a source in which the
# function FUNCTION (qualified, e.g. ns::Name) returns INPUT's bytes as a
# std::string_view, and sets OUT_VAR to that source's path.
function(aafpack_embed_text input function out_var)
  get_filename_component(name "${input}" NAME)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DFUNCTION=${function}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS "${input}" ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${name}")
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
