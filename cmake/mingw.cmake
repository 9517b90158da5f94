# Cross build for Windows with Debian's mingw-w64 toolchain.  KOR_MINGW_ARCH chooses
# the target: i686 (32-bit, the default) or x86_64 (64-bit; run under Debian's wine64
# where wine's 32-bit side cannot run, a kernel without 32-bit support).
if(NOT KOR_MINGW_ARCH)
  set(KOR_MINGW_ARCH i686)
endif()
if(NOT KOR_MINGW_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "KOR_MINGW_ARCH is i686 or x86_64, not '${KOR_MINGW_ARCH}'")
endif()
# The compiler checks configure projects of their own, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOR_MINGW_ARCH)
set(KOR_MINGW_TRIPLET ${KOR_MINGW_ARCH}-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KOR_MINGW_ARCH})
set(CMAKE_C_COMPILER ${KOR_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOR_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
