# Packs a staging folder into the Windows installer and the zip.
#
#   cmake -DSETTINGS=<build>/windows-package-settings.cmake -DSTAGE=<folder>
#         -DOUTPUT_DIR=<folder> -P cmake/WindowsPackage.cmake
#
# STAGE holds the files as they are to be installed (its own name becomes the
# zip's top folder); the installer installs exactly those files, and its
# uninstaller removes exactly those, never the rest of the install folder,
# which may be one the user chose with other files in it.

foreach(variable SETTINGS STAGE OUTPUT_DIR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "WindowsPackage.cmake needs -D${variable}=...")
    endif()
endforeach()
include(${SETTINGS})
if(NOT DRAVIK_MAKENSIS)
    message(FATAL_ERROR "makensis is missing (scripts/setup.sh --windows installs it)")
endif()
if(NOT IS_DIRECTORY "${STAGE}")
    message(FATAL_ERROR "No staging folder ${STAGE}")
endif()

# The program the shortcut and the file association start, and the icon
# Add/Remove Programs shows: the dialog where the stage has it.
set(dialog "")
if(EXISTS "${STAGE}/${DRAVIK_DIALOG_PATH}")
    set(dialog "${DRAVIK_DIALOG_PATH}")
endif()
if(EXISTS "${STAGE}/${DRAVIK_COMMAND_PATH}")
    set(icon_program "${DRAVIK_COMMAND_PATH}")
endif()
if(dialog)
    set(icon_program "${dialog}")
endif()
if(NOT DEFINED icon_program)
    message(FATAL_ERROR "${STAGE} holds neither ${DRAVIK_COMMAND_PATH} nor ${DRAVIK_DIALOG_PATH}")
endif()

# nsis_text(VAR TEXT): TEXT as the inside of an NSIS "..." string: '$' is
# doubled so that a name is never read as a variable; '"' cannot be in a
# Windows name and is refused.
function(nsis_text var text)
    if(text MATCHES "[\"\n\r]")
        message(FATAL_ERROR "Cannot pack a name with a quote or line break: ${text}")
    endif()
    string(REPLACE "$" "$$" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()
# windows_path(VAR PATH): a relative path with Windows' separators.
function(windows_path var path)
    string(REPLACE "/" "\\" path "${path}")
    nsis_text(path "${path}")
    set(${var} "${path}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
if(NOT files)
    message(FATAL_ERROR "${STAGE} is empty")
endif()
list(REMOVE_ITEM folders ${files})
list(SORT files)
list(SORT folders)
foreach(file IN LISTS files)
    if(IS_SYMLINK "${STAGE}/${file}")
        message(FATAL_ERROR "${STAGE}/${file} is a link; the packages hold plain files only")
    endif()
endforeach()

set(work "${OUTPUT_DIR}/nsis")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

# What the files take, in KiB rounded up, for Add/Remove Programs (counted
# here: the install folder may hold other files).
set(bytes 0)
foreach(file IN LISTS files)
    file(SIZE "${STAGE}/${file}" size)
    math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR INSTALLED_KIB "(${bytes} + 1023) / 1024")

# The install section's files, folder by folder.
set(install_lines "")
set(current_folder "-")
foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    if(NOT folder STREQUAL current_folder)
        set(out "$INSTDIR")
        if(folder)
            windows_path(sub "${folder}")
            set(out "$INSTDIR\\${sub}")
        endif()
        string(APPEND install_lines "  SetOutPath \"${out}\"\n")
        set(current_folder "${folder}")
    endif()
    nsis_text(source "${STAGE}/${file}")
    string(APPEND install_lines "  File \"${source}\"\n")
endforeach()
string(APPEND install_lines "  SetOutPath \"$INSTDIR\"\n")
file(WRITE "${work}/install-files.nsh" "${install_lines}")

# The uninstaller's: each file, then each folder the files were in, deepest
# first and only where empty.
set(uninstall_lines "")
foreach(file IN LISTS files)
    windows_path(name "${file}")
    string(APPEND uninstall_lines "  Delete \"$INSTDIR\\${name}\"\n")
endforeach()
list(REVERSE folders)
foreach(folder IN LISTS folders)
    windows_path(name "${folder}")
    string(APPEND uninstall_lines "  RMDir \"$INSTDIR\\${name}\"\n")
endforeach()
file(WRITE "${work}/uninstall-files.nsh" "${uninstall_lines}")

# The installer.
set(installer "${OUTPUT_DIR}/${DRAVIK_PACKAGE_BASE}-setup.exe")
windows_path(DIALOG_EXE "${dialog}")
windows_path(ICON_EXE "${icon_program}")
nsis_text(INSTALLER_FILE "${installer}")
nsis_text(INSTALL_FILES "${work}/install-files.nsh")
nsis_text(UNINSTALL_FILES "${work}/uninstall-files.nsh")
configure_file("${DRAVIK_NSIS_TEMPLATE}" "${work}/dravik.nsi" @ONLY)
file(REMOVE "${installer}")
execute_process(COMMAND "${DRAVIK_MAKENSIS}" -V2 -WX "${work}/dravik.nsi"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${installer}")
    message(FATAL_ERROR "makensis failed (${status}) on ${work}/dravik.nsi")
endif()

# The zip: the staging folder under its own name, every time the release day.
set(zip "${OUTPUT_DIR}/${DRAVIK_PACKAGE_BASE}.zip")
get_filename_component(stage_parent "${STAGE}" DIRECTORY)
get_filename_component(stage_name "${STAGE}" NAME)
file(REMOVE "${zip}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip
            "--mtime=${DRAVIK_RELEASE_DATE} 00:00:00 UTC" -- "${stage_name}"
    WORKING_DIRECTORY "${stage_parent}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not write ${zip}")
endif()
message(STATUS "Windows installer: ${installer}")
message(STATUS "Windows zip: ${zip}")
