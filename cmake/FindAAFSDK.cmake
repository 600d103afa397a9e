# FindAAFSDK: the AAF SDK as its build installs it, for the hand-off of
# <aafpack/AAFSDK.h>. The SDK has no CMake package of its own.
#
#   find_package(AAFSDK REQUIRED)          # after find_package(AAFPack)
#   target_link_libraries(app PRIVATE aafpack::aafpack AAFSDK::AAFSDK)
#
# AAFSDK_ROOT (a variable or the environment) names the SDK's install: the
# folder that holds include/ (AAF.h, AAFTypes.h, AAFResult.h), the static
# libraries libaaflib.a and libaafiid.a, and libcom-api.so, which libaaflib
# loads at run time. Its Release build puts them in lib/ and bin/, its Debug
# build (the default) in lib/debug/ and bin/debug/; both are looked for,
# Release first, or the one AAFSDK_LAYOUT (Release or Debug) names.
#
# Gives AAFSDK::AAFSDK (the headers, both libraries, the dl library and the
# run path of libcom-api.so), AAFSDK_FOUND, AAFSDK_INCLUDE_DIR,
# AAFSDK_RUNTIME_DIR and AAFSDK_LAYOUT (the layout found).

if(NOT AAFSDK_ROOT AND DEFINED ENV{AAFSDK_ROOT})
  set(AAFSDK_ROOT "$ENV{AAFSDK_ROOT}")
endif()
set(AAFSDK_ROOT "${AAFSDK_ROOT}" CACHE PATH "the AAF SDK's install (include/, lib/, bin/)")

set(_aafsdk_layouts Release Debug)
if(AAFSDK_LAYOUT)
  set(_aafsdk_layouts ${AAFSDK_LAYOUT})
endif()

find_path(AAFSDK_INCLUDE_DIR AAF.h HINTS "${AAFSDK_ROOT}/include" NO_DEFAULT_PATH)
foreach(_aafsdk_layout IN LISTS _aafsdk_layouts)
  if(_aafsdk_layout STREQUAL "Debug")
    set(_aafsdk_sub /debug)
  else()
    set(_aafsdk_sub "")
  endif()
  unset(AAFSDK_AAFLIB CACHE)
  unset(AAFSDK_AAFIID CACHE)
  unset(AAFSDK_COMAPI CACHE)
  find_library(AAFSDK_AAFLIB aaflib HINTS "${AAFSDK_ROOT}/lib${_aafsdk_sub}" NO_DEFAULT_PATH)
  find_library(AAFSDK_AAFIID aafiid HINTS "${AAFSDK_ROOT}/lib${_aafsdk_sub}" NO_DEFAULT_PATH)
  find_library(AAFSDK_COMAPI com-api HINTS "${AAFSDK_ROOT}/bin${_aafsdk_sub}"
               "${AAFSDK_ROOT}/lib${_aafsdk_sub}" NO_DEFAULT_PATH)
  if(AAFSDK_AAFLIB AND AAFSDK_AAFIID AND AAFSDK_COMAPI)
    set(AAFSDK_LAYOUT ${_aafsdk_layout})
    break()
  endif()
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(AAFSDK
  REQUIRED_VARS AAFSDK_INCLUDE_DIR AAFSDK_AAFLIB AAFSDK_AAFIID AAFSDK_COMAPI
  REASON_FAILURE_MESSAGE
    "set AAFSDK_ROOT to the SDK's install, which holds include/ and lib/ and bin/ (its Release build) or lib/debug/ and bin/debug/ (its Debug build)")

if(AAFSDK_FOUND)
  cmake_path(GET AAFSDK_COMAPI PARENT_PATH AAFSDK_RUNTIME_DIR)
  if(NOT AAFSDK_FIND_QUIETLY)
    message(STATUS "AAF SDK: its ${AAFSDK_LAYOUT} build in ${AAFSDK_ROOT}")
  endif()
  if(NOT TARGET AAFSDK::AAFSDK)
    add_library(AAFSDK::AAFSDK INTERFACE IMPORTED)
    target_include_directories(AAFSDK::AAFSDK INTERFACE "${AAFSDK_INCLUDE_DIR}")
    target_link_libraries(AAFSDK::AAFSDK INTERFACE "${AAFSDK_AAFLIB}" "${AAFSDK_AAFIID}"
                                                   ${CMAKE_DL_LIBS})
    # libaaflib loads libcom-api.so by its name: the program finds it on its run path.
    target_link_options(AAFSDK::AAFSDK INTERFACE "LINKER:-rpath,${AAFSDK_RUNTIME_DIR}")
  endif()
endif()
unset(_aafsdk_layouts)
unset(_aafsdk_layout)
unset(_aafsdk_sub)
