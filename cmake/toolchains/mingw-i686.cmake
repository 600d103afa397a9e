# Windows on i686; tests run under wine64 where the machine can run them.
set(AAFPACK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
