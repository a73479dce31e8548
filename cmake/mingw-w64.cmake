# Cross-compiles for 64-bit Windows with mingw-w64 in its posix thread model (std::thread needs it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Libraries built from Debian's sources by scripts/windows-deps.sh.
if(DEFINED ENV{TOLVANE_WINDOWS_DEPS})
  set(TOLVANE_WINDOWS_DEPS "$ENV{TOLVANE_WINDOWS_DEPS}")
else()
  set(TOLVANE_WINDOWS_DEPS "$ENV{HOME}/.cache/tolvane/windows-deps")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TOLVANE_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Statically linked: the player's machine needs no DLL of the compiler's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
