# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads) and the Windows kit (Qt 6, libxml2,
# PCRE2). Give the kit's folder as -DTARVIK_WINDOWS_KIT=<folder> (it holds qt6/ and deps/) or in the environment
# variable of the same name. The .exe files run under Wine, so ctest works as on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVIK_MINGW_TRIPLE}-windres)

if(NOT TARVIK_WINDOWS_KIT AND DEFINED ENV{TARVIK_WINDOWS_KIT})
    set(TARVIK_WINDOWS_KIT $ENV{TARVIK_WINDOWS_KIT})
endif()
# try_compile projects read this file again; hand the kit's folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVIK_WINDOWS_KIT)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW_TRIPLE})
if(TARVIK_WINDOWS_KIT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${TARVIK_WINDOWS_KIT}/qt6 ${TARVIK_WINDOWS_KIT}/deps)
    list(APPEND CMAKE_PREFIX_PATH ${TARVIK_WINDOWS_KIT}/qt6 ${TARVIK_WINDOWS_KIT}/deps)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's Linux Qt 6.4.2 tools (moc, rcc, uic) serve as the host tools of the kit's Qt of the same version.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

find_program(TARVIK_WINE NAMES wine wine64)
if(TARVIK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIK_WINE})
endif()

# GCC 12 warns wrongly about overlapping copies inside std::string's operator+ when optimising (GCC bug 105329).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
