# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread
# and std::mutex work). Used by tests/windows/run, scripts/windows-deps and the windows preset;
# the Linux build never reads this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QM_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QM_MINGW_TRIPLE}-windres)

# QM_WINDOWS_DEPS: the prefix scripts/windows-deps built. Libraries, headers, packages and
# pkg-config files are looked for there and in the cross compiler's own folder only.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QM_MINGW_TRIPLE})
if(QM_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QM_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${QM_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the executables need no mingw DLLs next to them, under Wine or on Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
