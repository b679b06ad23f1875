# Windows builds: CLI11 and nlohmann_json are header-only, and the build
# machine's copies (libcli11-dev, nlohmann-json3-dev) serve the cross-build
# too. Their folders are copied into the build tree, so that no other header
# of the build machine's /usr/include is seen by the cross-compiler.
foreach(header CLI/CLI.hpp nlohmann/json.hpp)
    string(MAKE_C_IDENTIFIER "DRAVIK_HOST_${header}" variable)
    find_path(${variable} ${header} PATHS /usr/include /usr/local/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ${variable})
        message(FATAL_ERROR "${header} not found on the build machine: install libcli11-dev and "
                            "nlohmann-json3-dev (scripts/setup.sh)")
    endif()
    get_filename_component(folder ${header} DIRECTORY)
    file(COPY ${${variable}}/${folder} DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
endforeach()
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/host-headers)
endforeach()
