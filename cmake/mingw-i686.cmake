# Cross-compiles the module for 32-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-i686).
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The "-win32" compilers use the Windows thread model, so nothing pulls in the winpthread DLL;
# the plain names are taken when the suffixed ones are missing.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RAVLO_MINGW_TRIPLE i686-w64-mingw32)
find_program(RAVLO_MINGW_CXX NAMES ${RAVLO_MINGW_TRIPLE}-g++-win32 ${RAVLO_MINGW_TRIPLE}-g++ REQUIRED)
find_program(RAVLO_MINGW_CC NAMES ${RAVLO_MINGW_TRIPLE}-gcc-win32 ${RAVLO_MINGW_TRIPLE}-gcc REQUIRED)
find_program(RAVLO_MINGW_RC NAMES ${RAVLO_MINGW_TRIPLE}-windres)
set(CMAKE_CXX_COMPILER ${RAVLO_MINGW_CXX})
set(CMAKE_C_COMPILER ${RAVLO_MINGW_CC})
if(RAVLO_MINGW_RC)
  set(CMAKE_RC_COMPILER ${RAVLO_MINGW_RC})
endif()

# Headers and libraries come from the cross sysroot only; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RAVLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run the cross-built programs under Wine.
find_program(RAVLO_WINE NAMES wine)
if(RAVLO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RAVLO_WINE})
endif()

# The module and the test programs carry the compiler's runtime inside them, so that they need no
# mingw DLL beside them and import from Windows' own system DLLs only.
set(RAVLO_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${RAVLO_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${RAVLO_MINGW_STATIC_RUNTIME}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${RAVLO_MINGW_STATIC_RUNTIME}")
