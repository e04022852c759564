# Cross build for 32-bit Windows with Debian's mingw-w64. The -posix compiler
# variants give std::mutex, which GoogleTest needs.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VESMARK_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VESMARK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESMARK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VESMARK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESMARK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link zlib and the compiler's run-time libraries (winpthread included) into each
# executable, so that it needs no DLL beyond Windows' own and msvcrt.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the Windows programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
