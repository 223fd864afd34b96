# Tests of the Windows build, cross-compiled here and run under Wine (see cmake/mingw-w64-toolchain.cmake).

# Paths compiled into the tests name this machine's files; under Wine they sit on drive Z:. Without the drive letter a
# path like /home/user/x would be taken relative to the current drive, which is C: inside a temporary folder.
set(TARVIK_HOST_DRIVE "Z:")

# GoogleTest is built from Debian's sources (package googletest) with the cross compiler.
set(TARVIK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources for the Windows build")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARVIK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# List the tests when ctest runs (through Wine) rather than right after linking, so that building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

function(tarvik_wine_path unix_path out_var)
    string(REPLACE "/" "\\" windows_path "Z:${unix_path}")
    set(${out_var} "${windows_path}" PARENT_SCOPE)
endfunction()

# The folders whose DLLs the Qt programs load: the kit's Qt and the mingw runtime (libstdc++, libgcc, winpthread).
set(TARVIK_WINE_DLL_FOLDERS)
foreach(folder "${TARVIK_WINDOWS_KIT}/qt6/bin"
               "/usr/lib/gcc/x86_64-w64-mingw32/${CMAKE_CXX_COMPILER_VERSION}-posix"
               "/usr/lib/gcc/x86_64-w64-mingw32/12-posix" "/usr/x86_64-w64-mingw32/lib")
    if(IS_DIRECTORY "${folder}")
        tarvik_wine_path("${folder}" windows_folder)
        list(APPEND TARVIK_WINE_DLL_FOLDERS "${windows_folder}")
    endif()
endforeach()
list(REMOVE_DUPLICATES TARVIK_WINE_DLL_FOLDERS)
string(REPLACE ";" "\\;" TARVIK_WINEPATH "${TARVIK_WINE_DLL_FOLDERS}")

set(TARVIK_WINE_FONT_FOLDER /usr/share/fonts/truetype/dejavu CACHE PATH "Fonts for the offscreen Qt tests under Wine")

# A Qt Test program under Wine, through a runner that judges it by its printed totals when Wine does not let it end
# (see tests/tools/wine_qt_test.sh). program: the test program's target; platform: the value of QT_QPA_PLATFORM (a
# configuration file in it is best given relative to the build folder, since a drive letter's colon would end the
# platform argument).
function(tarvik_add_wine_qt_test test_name program platform)
    tarvik_wine_path("${CMAKE_BINARY_DIR}/${program}.exe" exe)
    tarvik_wine_path("${TARVIK_WINE_FONT_FOLDER}" fonts)
    add_test(NAME ${test_name}
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/wine_qt_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR} "${exe}" "${fonts}")
    set_tests_properties(${test_name} PROPERTIES
        ENVIRONMENT "WINEPATH=${TARVIK_WINEPATH};TARVIK_WINE_SET_QT_QPA_PLATFORM=${platform}")
endfunction()

# The console test programs carry their own C++ runtime, so they start without any DLL search path. The tests of the
# IIS set-up run start a stand-in powershell.exe, a Windows program of their own.
function(tarvik_windows_console_tests)
    set(console_tests)
    foreach(target core_tests cli_tests)
        if(TARGET ${target})
            target_link_options(${target} PRIVATE -static)
            list(APPEND console_tests ${target})
        endif()
    endforeach()
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER targets INCLUDE REGEX "^test_")
    set(test_programs ${console_tests} ${targets})
    if(NOT test_programs)
        return()
    endif()
    add_executable(fake_powershell ${CMAKE_SOURCE_DIR}/tests/tools/fake_powershell/powershell.cpp)
    set_target_properties(fake_powershell PROPERTIES OUTPUT_NAME powershell AUTOMOC OFF
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake_powershell)
    target_link_options(fake_powershell PRIVATE -static)
    target_link_libraries(fake_powershell PRIVATE shell32)
    # The stand-in's class is compiled into the test-support library.
    foreach(target ${test_programs} tarvik_testsupport)
        add_dependencies(${target} fake_powershell)
        target_compile_definitions(${target} PRIVATE
            TARVIK_FAKE_POWERSHELL_EXE="${TARVIK_HOST_DRIVE}${CMAKE_BINARY_DIR}/fake_powershell/powershell.exe")
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarvik_windows_console_tests)
