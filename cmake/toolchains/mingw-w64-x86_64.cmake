# Cross-build for Windows on x86-64 with mingw-w64's posix-thread compilers
# (std::thread and std::mutex need them), running what the build runs under
# Wine: test discovery and CTest start the executables through the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Headers and libraries of the target come from the mingw-w64 tree only;
# programs (cmake itself, the emulator) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time libraries linked in, so the executables run
# without the mingw DLLs next to them. Sections start on page boundaries in
# the file too (the linker's default is 512 bytes): a loader can then map
# a program's sections instead of reading them, and Wine reads a program
# whose sections are not page-aligned whole at every start, the tens of
# megabytes of its debugging information included.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--file-alignment,4096")

# Wine with a prefix of its own inside the build tree, quiet.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run")
