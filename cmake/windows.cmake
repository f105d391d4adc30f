# The 32-bit Windows build (see cmake/mingw-w64-i686.cmake and scripts/build-windows.sh):
# cliprow.dll, the global-services library kglobal.dll it imports from, an import library for
# the host's zentro.dll, and the plug-in core's unit tests and a boundary test run under Wine.
# The reference host itself (FFmpeg, libass) is not built for Windows.

enable_language(RC)

set(CLIPROW_TINYXML2_SOURCE_DIR "" CACHE PATH "Unpacked tinyxml2 source package")
if(NOT EXISTS "${CLIPROW_TINYXML2_SOURCE_DIR}/tinyxml2.cpp")
    message(FATAL_ERROR "CLIPROW_TINYXML2_SOURCE_DIR must name the unpacked tinyxml2 sources "
                        "(scripts/build-windows.sh fetches Debian's source package)")
endif()

# libgcc, libstdc++ and winpthreads inside each binary (DLLs and test programs): nothing but
# Windows' own DLLs and the host's libraries is needed at run time.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")

# ---- tinyxml2, compiled in ---------------------------------------------------------------------
add_library(tinyxml2_static STATIC ${CLIPROW_TINYXML2_SOURCE_DIR}/tinyxml2.cpp)
target_include_directories(tinyxml2_static PUBLIC ${CLIPROW_TINYXML2_SOURCE_DIR})

# ---- kglobal.dll -------------------------------------------------------------------------------
file(GLOB KGLOBAL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/kglobal/*.cpp)
list(FILTER KGLOBAL_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
add_library(kglobal SHARED ${KGLOBAL_SOURCES} ${CMAKE_SOURCE_DIR}/host/kglobal/kglobal.def)
set_target_properties(kglobal PROPERTIES PREFIX "" OUTPUT_NAME kglobal)
target_include_directories(kglobal PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kglobal PUBLIC zentro_boundary PRIVATE cliprow_warnings)

# ---- the import library of the host's zentro.dll -----------------------------------------------
set(ZENTRO_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/lib/libzentro.dll.a)
add_custom_command(
    OUTPUT ${ZENTRO_IMPORT_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_SOURCE_DIR}/host/zentro/zentro.def
            -D zentro.dll -l ${ZENTRO_IMPORT_LIBRARY}
    DEPENDS ${CMAKE_SOURCE_DIR}/host/zentro/zentro.def
    COMMENT "import library for zentro.dll")
add_custom_target(zentro_import_library DEPENDS ${ZENTRO_IMPORT_LIBRARY})
add_library(zentro_import INTERFACE)
add_dependencies(zentro_import zentro_import_library)
target_link_libraries(zentro_import INTERFACE ${ZENTRO_IMPORT_LIBRARY})

# ---- the plug-in core and cliprow.dll ----------------------------------------------------------
add_library(cliprow_core STATIC ${CLIPROW_CORE_SOURCES})
target_include_directories(cliprow_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(cliprow_core PUBLIC zentro_boundary kglobal tinyxml2_static
                      PRIVATE cliprow_warnings)

add_library(cliprow SHARED ${CMAKE_SOURCE_DIR}/plugin/create_importer.cpp
                           ${CMAKE_SOURCE_DIR}/plugin/cliprow.def
                           ${CMAKE_SOURCE_DIR}/plugin/cliprow.rc)
set_target_properties(cliprow PROPERTIES PREFIX "" OUTPUT_NAME cliprow
                      LINK_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/cliprow.def)
target_link_libraries(cliprow PRIVATE -Wl,--whole-archive cliprow_core -Wl,--no-whole-archive
                      tinyxml2_static kglobal zentro_import cliprow_warnings)
target_link_options(cliprow PRIVATE -Wl,--no-undefined)

# ---- tests -------------------------------------------------------------------------------------
if(CLIPROW_BUILD_TESTS)
    enable_testing()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    include(GoogleTest)
    add_subdirectory(tests)
endif()
