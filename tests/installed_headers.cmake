# Run with -DPREFIX=...: the install holds the public headers, <aafpack/…>,
# and none of the layers' internal ones.
file(GLOB_RECURSE headers RELATIVE "${PREFIX}/include" "${PREFIX}/include/*")
list(SORT headers)
set(expected aafpack/AAF.h aafpack/AAFFile.h aafpack/AAFPack.h aafpack/AAFResult.h aafpack/AAFSDK.h
             aafpack/Classes.h aafpack/MXFFile.h aafpack/SysUtils.h aafpack/TypInfo.h)
if(NOT headers STREQUAL expected)
  message(FATAL_ERROR "installed headers: ${headers}; expected: ${expected}")
endif()
message(STATUS "installed headers: public only")
