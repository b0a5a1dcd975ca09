# Windows resources for an .exe: the program's icon (LANCHUAN_WINDOWS_ICON, an .ico that
# scripts/build-windows draws), version information from the project's one version, and the
# manifest. Without an icon (a plain cross build) the .exe is built without resources.
set(LANCHUAN_WINDOWS_ICON "" CACHE FILEPATH "The programs' icon (.ico) for the Windows build")

function(lanchuan_windows_resources target file_name description)
    if(NOT WIN32 OR NOT LANCHUAN_WINDOWS_ICON)
        return()
    endif()
    set(LANCHUAN_FILE_NAME ${file_name})
    set(LANCHUAN_FILE_DESCRIPTION ${description})
    set(LANCHUAN_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
    set(LANCHUAN_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    set(LANCHUAN_MANIFEST ${folder}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/lanchuan.manifest
        ${LANCHUAN_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/resources.rc.in
        ${folder}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${folder}/${target}.rc)
    # windres reads the manifest and the icon by name, and the build records no dependency on
    # them: without these an edited manifest stays out of the .exe until a clean build.
    set_source_files_properties(${folder}/${target}.rc PROPERTIES
        OBJECT_DEPENDS "${LANCHUAN_MANIFEST};${LANCHUAN_WINDOWS_ICON}")
endfunction()
