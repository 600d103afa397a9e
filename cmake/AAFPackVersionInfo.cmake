# aafpack_add_version_info(TARGET RC_FILE [BLOCK_OUTPUT FILE])
#
# Gives TARGET the version information of RC_FILE, a resource script with a
# VERSIONINFO statement. On Windows the script is compiled as the target's
# resource. Elsewhere GNU windres compiles it, and its version information is
# linked into the target as the note ".note.versioninfo" (owner VERSIONINFO,
# type 16), where the product identification finds it. BLOCK_OUTPUT also
# writes the bare VS_VERSIONINFO block to FILE.
#
# Needs on Linux GNU windres (Debian: binutils-mingw-w64-x86-64) and the C
# preprocessor (cpp); on Windows the compiler's resource compiler (windres of
# mingw-w64, or rc). A missing RC_FILE or tool is a configure-time error.
function(aafpack_add_version_info target rc_file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BLOCK_OUTPUT;RESERVE" "")
  get_filename_component(rc_file "${rc_file}" ABSOLUTE)
  if(NOT EXISTS "${rc_file}")
    message(FATAL_ERROR "aafpack_add_version_info(${target}): the resource script ${rc_file} "
                        "does not exist")
  endif()
  if(WIN32)
    target_sources(${target} PRIVATE "${rc_file}")
    return()
  endif()
  find_program(AAFPACK_WINDRES NAMES x86_64-w64-mingw32-windres windres)
  if(NOT AAFPACK_WINDRES)
    message(FATAL_ERROR "aafpack_add_version_info(${target}): GNU windres is missing; on Debian "
                        "install binutils-mingw-w64-x86-64 (apt-get install "
                        "binutils-mingw-w64-x86-64), or set AAFPACK_WINDRES to its path")
  endif()
  find_program(AAFPACK_RC_PREPROCESSOR NAMES cpp)
  if(NOT AAFPACK_RC_PREPROCESSOR)
    message(FATAL_ERROR "aafpack_add_version_info(${target}): the C preprocessor (cpp) is "
                        "missing; on Debian install cpp (apt-get install cpp), or set "
                        "AAFPACK_RC_PREPROCESSOR to its path")
  endif()
  if(NOT TARGET aafpack::resnote)
    message(FATAL_ERROR "aafpack_add_version_info(${target}): resnote is missing: install "
                        "AAFPack with its tools component")
  endif()
  get_filename_component(name "${rc_file}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/versioninfo/${target}")
  set(res "${dir}/${name}.res")
  set(note "${dir}/${name}_note.cpp")
  set(block_args)
  # Room in the note for a later aafident stamp: resnote's default unless given.
  set(reserve_args)
  if(DEFINED arg_RESERVE)
    set(reserve_args --reserve "${arg_RESERVE}")
  endif()
  if(arg_BLOCK_OUTPUT)
    set(block_args "${arg_BLOCK_OUTPUT}")
  endif()
  add_custom_command(
    OUTPUT "${note}" ${block_args}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${AAFPACK_WINDRES} --preprocessor=${AAFPACK_RC_PREPROCESSOR} -O res
            -i "${rc_file}" -o "${res}"
    COMMAND $<TARGET_FILE:aafpack::resnote> ${reserve_args} "${res}" "${note}" ${block_args}
    DEPENDS "${rc_file}" aafpack::resnote
    COMMENT "Version information of ${target} from ${name}.rc"
    VERBATIM)
  target_sources(${target} PRIVATE "${note}")
endfunction()
