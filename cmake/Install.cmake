# Installation in the standard places, and a Debian package through CPack.
include(GNUInstallDirs)

install(TARGETS dravik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/cli/dravik.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(DRAVIK_BUILD_DIALOG)
    install(TARGETS qelvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/app/res/qelvor.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${DRAVIK_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/dravik/translations)
    foreach(size 16 24 32 48 128 256)
        install(FILES ${PROJECT_SOURCE_DIR}/app/res/icons/dravik-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME dravik.png)
    endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dravik")
set(CPACK_PACKAGE_CONTACT "Dravik developers <dravik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Unpack Android backup files into a folder of ordinary files")
set(CPACK_PACKAGE_DESCRIPTION
    "Dravik reads Android backup files (.ab): plain, compressed and AES-256 encrypted,
with or without a MIUI wrapper, and unpacks the archive inside into a folder.
It has a desktop dialog (qelvor) and a command-line tool (dravik).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# In Chinese the dialog's texts need a CJK font (else they show as boxes), and
# Qt's own buttons and file choosers need Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
include(CPack)
