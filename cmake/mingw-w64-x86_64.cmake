# Cross build for 64-bit Windows with the mingw-w64 compilers of a Linux
# host (Debian: g++-mingw-w64-x86-64), tests run under wine:
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win
#
# The program is linked statically (build-win/lyrafold.exe needs only the
# DLLs that come with Windows). The compilers of the posix thread model are
# taken by default, since GoogleTest needs std::mutex; the program alone
# also builds with -DMINGW_THREADS=win32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
if(NOT DEFINED MINGW_THREADS)
  set(MINGW_THREADS posix)
endif()

find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLE}-gcc-${MINGW_THREADS} ${MINGW_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++-${MINGW_THREADS} ${MINGW_TRIPLE}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs to ship: libgcc, libstdc++ and winpthread go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run the Windows binaries under wine.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(LYRAFOLD_WINE NAMES wine64 wine PATHS /usr/lib/wine)
  if(LYRAFOLD_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LYRAFOLD_WINE})
  endif()
endif()
