# libxml2 and PCRE2 for the Windows build: the static libraries of the Windows kit (see scripts/build-windows-sdk).
# Sets TARVIK_LIBXML2 and TARVIK_PCRE2 to the targets to link, and defines nlohmann_json::nlohmann_json.
find_package(Threads REQUIRED)

# The kit's libxml2 package file also names xmllint.exe and xmlcatalog.exe, which the kit leaves out, and refuses to
# load without them; the library itself needs only its header folder, LIBXML_STATIC and Winsock.
find_path(TARVIK_LIBXML2_INCLUDE_DIR libxml/parser.h PATH_SUFFIXES libxml2 REQUIRED)
find_library(TARVIK_LIBXML2_LIBRARY NAMES libxml2.a xml2 libxml2 REQUIRED)
add_library(LibXml2::LibXml2 STATIC IMPORTED)
set_target_properties(LibXml2::LibXml2 PROPERTIES
    IMPORTED_LOCATION "${TARVIK_LIBXML2_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TARVIK_LIBXML2_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC
    INTERFACE_LINK_LIBRARIES "ws2_32;Threads::Threads")
set(TARVIK_LIBXML2 LibXml2::LibXml2)

# PCRE2_STATIC must reach every file that includes pcre2.h: those are core's own files, and tarvik_core sets it privately.
set(PCRE2_USE_STATIC_LIBS ON)
find_package(PCRE2 CONFIG COMPONENTS 8BIT)
if(TARGET PCRE2::8BIT)
    set(TARVIK_PCRE2 PCRE2::8BIT)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
    set(TARVIK_PCRE2 PkgConfig::PCRE2)
endif()

# nlohmann-json is header only and the same on every system: Debian's headers (nlohmann-json3-dev) serve the Windows
# build as they are. They lie outside the find root path of the cross build, and /usr/include itself must not reach
# the compiler's search path (its C headers would stand before mingw-w64's), so the nlohmann folder alone is copied
# into the build folder.
find_path(TARVIK_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${TARVIK_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/nlohmann_json_include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/nlohmann_json_include")
