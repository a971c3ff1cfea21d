# Settings of the Windows build, read at the end of the project's project()
# call by way of the toolchain file, so the top-level CMakeLists.txt stays the
# same for both platforms.

# Qt is not part of the Windows build, nor is Google Benchmark: of the
# benchmarks only the plain timing programs are built (bench/CMakeLists.txt).
set(DBC_BUILD_GUI OFF CACHE BOOL "Build the Qt front end" FORCE)

# The .exe needs only the system's own DLLs: zlib, libstdc++, libgcc and
# winpthread are linked in.
set(ZLIB_USE_STATIC_LIBS ON)
add_link_options(-static -static-libgcc -static-libstdc++)
# Wide-character API throughout; windows.h without min/max macros; the C
# library's POSIX re-entrant time routines (localtime_r) declared.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# GCC checks "printf" formats against the Microsoft C library here, which
# lacks %zu and %lld; the program formats through the C99 routines that
# libstdc++ selects (__USE_MINGW_ANSI_STDIO), and the Linux build checks the
# same format strings.
add_compile_options(-Wno-format)

# 32-bit Windows keeps the stack 4-byte aligned only (callbacks, threads of
# the system): functions realign it where they keep 16-byte aligned data
# (SSE round keys, say), rather than trust that their caller did.
add_compile_options(-mincoming-stack-boundary=2)
# Likewise the heap: the C library's malloc gives 8-byte alignment there, yet
# GCC takes 16 for granted, so a heap object with 16-byte aligned members (an
# AES key schedule) came out misaligned and its aligned loads faulted. Types
# aligned beyond 8 bytes get the aligned operator new instead.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-faligned-new=8>)

# GoogleTest is compiled from Debian's sources inside this build (FindGTest.cmake here).
set(DBC_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

# Files that tools of the build machine make (the template archive, the sample
# backup) are taken from a native build: its bin/ folder is named here and the
# files in it are copied beside the .exe (see DbcHostFiles in front_end.cmake).
set(DBC_HOST_BIN_DIR "" CACHE PATH "bin/ folder of a native build whose data files go beside the .exe")

# The Win32 front end joins once the whole tree has been read, when every
# library target exists.
include(${CMAKE_CURRENT_LIST_DIR}/front_end.cmake)
cmake_language(DEFER CALL dbc_add_win32_front_end)
