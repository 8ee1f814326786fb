# cmake --install: every deliverable into one folder, <prefix>/lib/orvane (the programs find their
# modules beside themselves), the language libraries in its language folders, the install step's
# tools beside them and linked from <prefix>/bin. Unless DESTDIR stages the files elsewhere, the
# install step runs at once: "orv-setup register" (undone with "orv-setup unregister").
set(ORV_INSTALL_FOLDER lib/orvane)
# The user's own prefix by default: the install step registers into the user's registry.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()

set(ORV_INSTALLED_TARGETS
    # the platform layer, the log and the helper modules
    orv_platform orv_platform_ui OrvLog1 OrvReg1 OrvDeb1
    # COM servers, the port checker and the plug-ins
    OrvIo1 OrvSti1 OrvObx1 Orv0001 Orv2001 Orv3001
    OrvK2PDF OrvK2MTF OrvK2TIF OrvKSave OrvKStor OrvPagis
    # programs, and the install step's tools
    OrvIOB1 OrvKUtil OrvKSTFA OrvKUpdt OrvKOcr OrvRegSvr orv-config OrvIconExport OrvStopBroker)
install(TARGETS ${ORV_INSTALLED_TARGETS}
    LIBRARY DESTINATION ${ORV_INSTALL_FOLDER}
    RUNTIME DESTINATION ${ORV_INSTALL_FOLDER})
get_property(orv_language_titles GLOBAL PROPERTY ORV_INSTALLED_LANGUAGE_LIBRARIES)
set(orv_installed_language_libraries "")
foreach(language ${ORV_LANGUAGES})
    list(TRANSFORM orv_language_titles APPEND _${language} OUTPUT_VARIABLE orv_language_libraries)
    install(TARGETS ${orv_language_libraries} LIBRARY DESTINATION ${ORV_INSTALL_FOLDER}/${language})
    list(APPEND orv_installed_language_libraries ${orv_language_libraries})
endforeach()
# Built with the run path they are installed with ($ORIGIN alone). Otherwise CMake leaves room in
# the build tree's run path to rewrite it at install, an empty trailing entry ("$ORIGIN:") that
# makes the loader look for every library in the current directory as well.
set_target_properties(${ORV_INSTALLED_TARGETS} ${orv_installed_language_libraries}
    PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(PROGRAMS tools/setup/orv-setup DESTINATION ${ORV_INSTALL_FOLDER})

install(CODE [[
    set(orv_folder "${CMAKE_INSTALL_PREFIX}/lib/orvane")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
    foreach(tool orv-setup orv-config)
        file(CREATE_LINK "${orv_folder}/${tool}" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${tool}" SYMBOLIC)
    endforeach()
    if("$ENV{DESTDIR}" STREQUAL "")
        execute_process(COMMAND "${orv_folder}/orv-setup" register COMMAND_ERROR_IS_FATAL ANY)
    endif()
]])
