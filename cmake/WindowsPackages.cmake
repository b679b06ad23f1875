# The Windows packages: an NSIS installer and a plain zip, both made from what
# the Windows build installs (cmake --install into a staging folder), so that a
# file any folder installs beside the programs is in both without a list here.
#
#   cmake --build build-win --target windows_packages
#     -> build-win/packages/dravik-<version>-win64-setup.exe
#        build-win/packages/dravik-<version>-win64.zip
#
# The packing itself is cmake/WindowsPackage.cmake (script mode), which the
# installer test also runs on a staging folder of its own.

include(GNUInstallDirs)

set(DRAVIK_WINDOWS_COMMAND_EXE ${DRAVIK_COMMAND_NAME}.exe)
set(DRAVIK_WINDOWS_DIALOG_EXE ${DRAVIK_DIALOG_NAME}.exe)
set(dravik_windows_programs "")
if(TARGET ${DRAVIK_COMMAND_NAME})
    list(APPEND dravik_windows_programs ${DRAVIK_COMMAND_NAME})
endif()
if(TARGET ${DRAVIK_DIALOG_NAME})
    list(APPEND dravik_windows_programs ${DRAVIK_DIALOG_NAME})
endif()
if(dravik_windows_programs)
    install(TARGETS ${dravik_windows_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The dialog's catalogues (qelvor_<language>.mo, app/CMakeLists.txt), which it
# reads beside itself.
if(TARGET ${DRAVIK_DIALOG_NAME} AND DRAVIK_MO_FILES)
    install(FILES ${DRAVIK_MO_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME LICENSE.txt)

find_program(DRAVIK_MAKENSIS makensis)

# Everything the packing script needs to know about this build, in one file.
set(DRAVIK_PACKAGE_BASE ${DRAVIK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(DRAVIK_PACKAGES_DIR ${PROJECT_BINARY_DIR}/packages)
cmake_path(SET dravik_command_path NORMALIZE "${CMAKE_INSTALL_BINDIR}/${DRAVIK_WINDOWS_COMMAND_EXE}")
cmake_path(SET dravik_dialog_path NORMALIZE "${CMAKE_INSTALL_BINDIR}/${DRAVIK_WINDOWS_DIALOG_EXE}")
set(dravik_settings ${PROJECT_BINARY_DIR}/windows-package-settings.cmake)
file(CONFIGURE OUTPUT ${dravik_settings} @ONLY CONTENT [[
# Written by cmake/WindowsPackages.cmake for cmake/WindowsPackage.cmake.
set(DRAVIK_APP_NAME "@DRAVIK_APP_NAME@")
set(DRAVIK_PUBLISHER "@DRAVIK_APP_NAME@ developers")
set(DRAVIK_HOMEPAGE "@PROJECT_HOMEPAGE_URL@")
set(DRAVIK_DESCRIPTION "@PROJECT_DESCRIPTION@")
set(DRAVIK_VERSION "@PROJECT_VERSION@")
set(DRAVIK_FILE_VERSION "@DRAVIK_VERSION_MAJOR@.@DRAVIK_VERSION_MINOR@.@DRAVIK_VERSION_PATCH@.@DRAVIK_VERSION_TWEAK@")
set(DRAVIK_RELEASE_DATE "@DRAVIK_RELEASE_DATE@")
set(DRAVIK_PACKAGE_BASE "@DRAVIK_PACKAGE_BASE@")
set(DRAVIK_COMMAND_PATH "@dravik_command_path@")
set(DRAVIK_DIALOG_PATH "@dravik_dialog_path@")
set(DRAVIK_NSIS_TEMPLATE "@PROJECT_SOURCE_DIR@/installer/dravik.nsi.in")
set(DRAVIK_MAKENSIS "@DRAVIK_MAKENSIS@")
]])

# The same facts for the installer test (tests/windows/installer-roundtrip.sh).
file(CONFIGURE OUTPUT ${DRAVIK_PACKAGES_DIR}/installer.env @ONLY CONTENT [[
# Written by cmake/WindowsPackages.cmake for tests/windows/installer-roundtrip.sh.
source_dir='@PROJECT_SOURCE_DIR@'
build_dir='@PROJECT_BINARY_DIR@'
cmake='@CMAKE_COMMAND@'
settings='@dravik_settings@'
packages_dir='@DRAVIK_PACKAGES_DIR@'
package_base='@DRAVIK_PACKAGE_BASE@'
app_name='@DRAVIK_APP_NAME@'
version='@PROJECT_VERSION@'
command_path='@dravik_command_path@'
dialog_path='@dravik_dialog_path@'
programs='@dravik_windows_programs@'
]])

if(NOT dravik_windows_programs)
    # Nothing to pack until dravik or the dialog is built for Windows; the
    # installer test packs stand-ins of its own meanwhile.
    return()
endif()
if(NOT DRAVIK_MAKENSIS)
    message(STATUS "makensis not found (scripts/setup.sh --windows): no windows_packages target")
    return()
endif()

set(dravik_stage_root ${DRAVIK_PACKAGES_DIR}/stage)
add_custom_target(windows_packages
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dravik_stage_root}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --strip
            --prefix ${dravik_stage_root}/${DRAVIK_PACKAGE_BASE}
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${dravik_settings}
            -DSTAGE=${dravik_stage_root}/${DRAVIK_PACKAGE_BASE}
            -DOUTPUT_DIR=${DRAVIK_PACKAGES_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/WindowsPackage.cmake
    COMMENT "Packing the Windows installer and zip into ${DRAVIK_PACKAGES_DIR}"
    VERBATIM)
add_dependencies(windows_packages ${dravik_windows_programs})
