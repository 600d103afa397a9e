# aafpack_add_version_info(TARGET RC_FILE [BLOCK_OUTPUT FILE] [RESERVE BYTES]
#                          [PACKAGE_METADATA JSON])
#
# Gives TARGET the version information of RC_FILE, a resource script with a
# VERSIONINFO statement. On Windows the script is compiled as the target's
# resource. Elsewhere GNU windres compiles it, and its version information is
# linked into the target as the note ".note.versioninfo" (owner VERSIONINFO,
# type 16), where the product identification finds it, with RESERVE bytes of
# room (resnote's default: 1024) for a later `aafident stamp`. BLOCK_OUTPUT
# also writes the bare VS_VERSIONINFO block to FILE. PACKAGE_METADATA links
# the package metadata note (.note.package, owner FDO) that distributions
# give their ELF binaries, with the JSON object JSON, as
# {"type":"deb","name":"app","version":"1.0"}, where the linker has
# --package-metadata (GNU ld 2.39, lld 15); elsewhere it warns.
#
# Needs on Linux GNU windres (Debian: binutils-mingw-w64-x86-64) and the C
# preprocessor (cpp); on Windows the compiler's resource compiler (windres of
# mingw-w64, or rc). A missing RC_FILE or tool is a configure-time error.
function(aafpack_add_version_info target rc_file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BLOCK_OUTPUT;RESERVE;PACKAGE_METADATA" "")
  get_filename_component(rc_file "${rc_file}" ABSOLUTE)
  if(NOT EXISTS "${rc_file}")
    message(FATAL_ERROR "aafpack_add_version_info(${target}): the resource script ${rc_file} "
                        "does not exist")
  endif()
  if(WIN32)
    target_sources(${target} PRIVATE "${rc_file}")
    return()
  endif()
  if(DEFINED arg_PACKAGE_METADATA)
    include(CheckLinkerFlag)
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    list(FIND languages CXX cxx)
    set(language C)
    if(cxx GREATER -1)
      set(language CXX)
    endif()
    check_linker_flag(${language} "LINKER:--package-metadata" AAFPACK_LINKER_PACKAGE_METADATA)
    if(AAFPACK_LINKER_PACKAGE_METADATA)
      # -Xlinker, not -Wl: the JSON's commas are no separators; quoted for
      # SHELL:, which takes the argument whole.
      string(REPLACE "'" "'\\''" quoted "${arg_PACKAGE_METADATA}")
      target_link_options(${target} PRIVATE "SHELL:-Xlinker '--package-metadata=${quoted}'")
    else()
      message(WARNING "aafpack_add_version_info(${target}): the linker has no "
                      "--package-metadata; PACKAGE_METADATA is not linked")
    endif()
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
