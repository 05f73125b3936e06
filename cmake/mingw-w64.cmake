# Cross-building for 64-bit Windows with Debian's mingw-w64 in its posix threads variant
# (the win32 variant has no std::thread): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TESSAL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSAL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSAL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSAL_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSAL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One executable with no DLLs but the system's: the C++ runtime, libgcc and winpthreads
# linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The tests run under Wine (scripts/wine-tests.sh gives it a prefix of its own), through
# scripts/wine-run.sh, which starts again a run that Wine ended before the program started.
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
