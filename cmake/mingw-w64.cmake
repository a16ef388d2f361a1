# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The -posix compilers are the
# ones whose C++ runtime has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

# TERVANE_WINDOWS_PREFIX holds the dependencies scripts/windows-deps.sh built.
set(TERVANE_WINDOWS_PREFIX "" CACHE PATH "Prefix of the Windows dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TERVANE_WINDOWS_PREFIX)
# Qt is installed under qt/ there (a link to the cache that build is kept in).
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX} ${TERVANE_WINDOWS_PREFIX}
  ${TERVANE_WINDOWS_PREFIX}/qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(TERVANE_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${TERVANE_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# Programs that start without the mingw runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)
# Test programs run under wine, here and at test discovery.
find_program(TERVANE_WINE NAMES wine64 wine)
if(TERVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TERVANE_WINE})
endif()
