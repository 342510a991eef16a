# Cross build for 32-bit Windows with Debian's mingw-w64 i686 toolchain (g++-mingw-w64-i686).
# When Wine is installed, programs built for the target run under it, quietly, wherever CMake or
# CTest runs one; the DLL itself builds without Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QHZARN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QHZARN_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QHZARN_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${QHZARN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QHZARN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every 32-bit Windows that runs the DLL has SSE2; nothing newer is assumed.
set(CMAKE_C_FLAGS_INIT -msse2)
set(CMAKE_CXX_FLAGS_INIT -msse2)

find_program(QHZARN_WINE wine)
find_program(QHZARN_ENV env)
if(QHZARN_WINE AND QHZARN_ENV)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QHZARN_ENV} WINEDEBUG=-all ${QHZARN_WINE})
endif()
