# The part that the mingw-w64 toolchain files share; each sets QHZARN_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first. When Wine is installed, programs built for the target run under
# it, quietly, wherever CMake or CTest runs one; the DLLs themselves build without Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QHZARN_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QHZARN_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${QHZARN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QHZARN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QHZARN_WINE wine)
find_program(QHZARN_ENV env)
if(QHZARN_WINE AND QHZARN_ENV)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QHZARN_ENV} WINEDEBUG=-all ${QHZARN_WINE})
endif()
