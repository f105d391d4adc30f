# What cmake --install puts where: the shared libraries with their sonames, crix, the boundary
# headers, pkg-config files for the boundary and for the reference host, a CMake package
# (find_package(Cliprow)), crix's man page (help2man, from crix's help) and its bash completion.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CLIPROW_SHARED_LIBRARIES kglobal zentro cliprow tevlin cliprowhost)
set_target_properties(${CLIPROW_SHARED_LIBRARIES} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN")
set_target_properties(crix PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS ${CLIPROW_SHARED_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS crix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/zentro DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The installed files find the prefix from where they lie, so the tree can be moved and
# installed with --prefix.
file(RELATIVE_PATH CLIPROW_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
file(RELATIVE_PATH CLIPROW_CONFIG_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/cmake/Cliprow" "/")
foreach(pc cliprow cliprowhost)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc
                   @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/CliprowConfig.cmake.in
               ${CMAKE_BINARY_DIR}/cmake/CliprowConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/CliprowConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/CliprowConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/CliprowConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Cliprow)

find_program(HELP2MAN help2man REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/crix.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/crix-man.sh $<TARGET_FILE:crix> ${PROJECT_VERSION}
            ${CMAKE_BINARY_DIR}/man/crix.1
    DEPENDS crix cliprow ${CMAKE_SOURCE_DIR}/cmake/crix-man.sh
    COMMENT "crix man page")
add_custom_target(crix_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/crix.1)
install(FILES ${CMAKE_BINARY_DIR}/man/crix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/tools/crix/crix.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME crix)
