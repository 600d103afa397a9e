# Windows on x86_64; tests run under wine64 where the machine can run them.
set(AAFPACK_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
