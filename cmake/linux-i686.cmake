# 32-bit x86 Linux build on an x86-64 machine: -m32 with SSE2 arithmetic, so every
# record has the host's 32-bit layout and the numbers match the 64-bit build.
# Set KOR_EMULATOR (for example to qemu-i386) on machines whose kernel runs no 32-bit
# program: CTest then starts every test program through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(KOR_M32 ON CACHE BOOL "Build for i686" FORCE)
if(KOR_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOR_EMULATOR})
endif()
