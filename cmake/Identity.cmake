# Dravik's name, version, executables and package, the version and the
# release date taken from project() and DRAVIK_RELEASE_DATE in the root
# CMakeLists.txt. The program's part is written into one generated header:
#
#   #include "dravik/Version.h"    (link dravik_version)
#
# Everything that shows the version (dravik --version, the dialog's title, the
# man page, the package, the install checks) reads it from there or from these
# variables.

set(DRAVIK_APP_NAME ${PROJECT_NAME})
set(DRAVIK_COMMAND_NAME dravik)
set(DRAVIK_DIALOG_NAME qelvor)
# The Debian package. The maintainer is a placeholder until the project has an
# address of its own (the homepage, project(HOMEPAGE_URL), is one too).
set(DRAVIK_PACKAGE_NAME dravik)
set(DRAVIK_PACKAGE_MAINTAINER "Dravik developers <dravik@localhost>")
# What the dialog's title shows: "Dravik v1.0".
set(DRAVIK_SHORT_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

if(NOT DRAVIK_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    message(FATAL_ERROR "DRAVIK_RELEASE_DATE is \"${DRAVIK_RELEASE_DATE}\", not YYYY-MM-DD")
endif()
# The parts of a four-part version that project() leaves empty count as 0.
foreach(part MAJOR MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
        set(DRAVIK_VERSION_${part} 0)
    else()
        set(DRAVIK_VERSION_${part} ${PROJECT_VERSION_${part}})
    endif()
endforeach()

set(DRAVIK_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in
               ${DRAVIK_GENERATED_INCLUDE_DIR}/dravik/Version.h @ONLY)

add_library(dravik_version INTERFACE)
target_include_directories(dravik_version INTERFACE ${DRAVIK_GENERATED_INCLUDE_DIR})
