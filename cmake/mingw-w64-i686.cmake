# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers (g++-mingw-w64-i686). The
# POSIX thread model gives the C++ library its threads; winpthreads, libgcc and libstdc++ are
# linked statically, so what is built needs only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CLIPROW_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CLIPROW_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CLIPROW_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CLIPROW_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${CLIPROW_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${CLIPROW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
