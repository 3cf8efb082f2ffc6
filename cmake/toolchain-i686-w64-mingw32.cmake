# Cross build for 32-bit Windows with Debian's mingw-w64 (i686).
#   cmake -S . -B build-mingw -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# For `cmake --install --strip` and the archive's CPACK_STRIP_FILES.
set(CMAKE_STRIP i686-w64-mingw32-strip)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only: the build uses the host's headers through a
# package file that exposes /usr/include/nlohmann and nothing else of
# /usr/include.
set(nlohmann_json_DIR "${CMAKE_CURRENT_LIST_DIR}/mingw" CACHE PATH "nlohmann-json for the cross build")

# SSE2 arithmetic in single and double precision, as on x86-64, so that
# the 32-bit build computes the same floats as the 64-bit Linux build
# (x87 arithmetic keeps extra precision between operations).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The C and C++ runtimes are linked in, so the DLLs and programs need no
# DLLs beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(LW_BUILD_TESTS OFF CACHE BOOL "GoogleTest is not cross built")
