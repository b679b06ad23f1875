# Installation in the standard places, and a Debian package through CPack
# (its name and maintainer: cmake/Identity.cmake).
include(GNUInstallDirs)

# dravik_gzip(INPUT OUTPUT): OUTPUT is INPUT compressed as Debian keeps
# documents (gzip -9n: no name or time inside, so the same input gives the same
# bytes), made with the build.
find_program(DRAVIK_GZIP gzip REQUIRED)
function(dravik_gzip input output)
    get_filename_component(name ${output} NAME)
    add_custom_command(
        OUTPUT ${output}
        COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${DRAVIK_GZIP} ${input} ${output}
        DEPENDS ${input}
        COMMENT "Compressing ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER ${name} target)
    add_custom_target(dravik_gzip_${target} ALL DEPENDS ${output})
endfunction()

install(TARGETS dravik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
dravik_gzip(${PROJECT_BINARY_DIR}/cli/dravik.1 ${PROJECT_BINARY_DIR}/doc/dravik.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/dravik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Android backup file type, for file managers and any program that opens it.
install(FILES ${PROJECT_SOURCE_DIR}/app/res/dravik-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME dravik.xml)
# Installed straight onto this system (not staged with DESTDIR, as a package
# build is: the package's triggers do this), the desktop learns the new type,
# and below which application opens it, at once.
install(CODE "set(dravik_data_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
    find_program(dravik_update_mime update-mime-database)
    if("$ENV{DESTDIR}" STREQUAL "" AND dravik_update_mime)
        execute_process(COMMAND ${dravik_update_mime} "${dravik_data_dir}/mime")
    endif()
]])

if(DRAVIK_BUILD_DIALOG)
    install(TARGETS qelvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/app/res/io.github.dravik.qelvor.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${DRAVIK_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/dravik/translations)
    foreach(size 16 24 32 48 128 256)
        install(FILES ${PROJECT_SOURCE_DIR}/app/res/icons/dravik-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME dravik.png)
    endforeach()
    install(FILES ${PROJECT_BINARY_DIR}/app/res/io.github.dravik.qelvor.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(CODE [[
        find_program(dravik_update_desktop update-desktop-database)
        if("$ENV{DESTDIR}" STREQUAL "" AND dravik_update_desktop)
            execute_process(COMMAND ${dravik_update_desktop} -q "${dravik_data_dir}/applications")
        endif()
    ]])
endif()

# share/doc/<package>: the license in Debian's machine-readable form, and the
# changelog.
string(SUBSTRING ${DRAVIK_RELEASE_DATE} 0 4 DRAVIK_COPYRIGHT_YEAR)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
dravik_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${DRAVIK_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DRAVIK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${DRAVIK_APP_NAME})
set(CPACK_PACKAGE_CONTACT ${DRAVIK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION
    "Dravik reads Android backup files (.ab): plain, compressed and AES-256
encrypted, with or without a MIUI wrapper, and unpacks the archive inside into
a folder. It has a desktop dialog (qelvor) and a command-line tool (dravik).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's programs without their symbol tables and debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DRAVIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# In Chinese the dialog's texts need a CJK font (else they show as boxes), and
# Qt's own buttons and file choosers need Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
include(CPack)
