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

# In a cross build, the header-only libraries that Debian installs for the
# host: CLI11::CLI11 and nlohmann_json::nlohmann_json, through a folder that
# holds only their headers (the host's /usr/include must not reach the cross
# compiler).
function(aafpack_host_header_libraries)
  set(dir "${PROJECT_BINARY_DIR}/host-headers")
  file(MAKE_DIRECTORY "${dir}")
  foreach(name CLI nlohmann)
    if(NOT EXISTS "/usr/include/${name}")
      message(FATAL_ERROR "/usr/include/${name} is missing: install libcli11-dev and nlohmann-json3-dev")
    endif()
    file(CREATE_LINK "/usr/include/${name}" "${dir}/${name}" SYMBOLIC)
  endforeach()
  foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${dir}")
  endforeach()
endfunction()

# aafpack_layer_includes(TARGET LAYER): TARGET's headers are reached as
# "LAYER/Header.h" through an include directory that holds LAYER alone, so
# that a layer cannot include a header of a layer it does not link.
function(aafpack_layer_includes target layer)
  set(root "${PROJECT_BINARY_DIR}/layers/${layer}")
  if(NOT EXISTS "${root}/${layer}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${layer}" "${root}/${layer}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()

# aafpack_warnings(): gives every compiled target of the calling directory our
# warnings, and with AAFPACK_WERROR makes them errors. Per target, so that a
# parent project and the libraries we build from source keep their own flags.
function(aafpack_warnings)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  set(flags -Wall -Wextra -Wpedantic)
  if(AAFPACK_WERROR)
    list(APPEND flags -Werror)
  endif()
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_compile_options(${target} PRIVATE ${flags})
    endif()
  endforeach()
endfunction()
