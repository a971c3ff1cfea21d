# Cross build for 32-bit Windows with Debian's mingw-w64 (the posix-thread
# compilers, so std::thread and std::mutex work). Use:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and build steps that run a target go through wine.
find_program(DBC_WINE wine)
if(DBC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DBC_WINE})
endif()

# The project's own settings for this platform, applied at the end of its
# project() call (front end, static runtime, GoogleTest from source).
set(CMAKE_PROJECT_dbconvert_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/win32/project.cmake)
