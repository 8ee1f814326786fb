# cmake --install: every deliverable into one folder, <prefix>/lib/orvane (the programs find their
# modules beside themselves), the language libraries in its language folders, the install step's
# tools beside them and linked from <prefix>/bin (relative links, which hold wherever the prefix
# is). Unless DESTDIR stages the files elsewhere (the Debian package, cmake/Package.cmake), the
# install step runs at once: "orv-setup register" (undone with "orv-setup unregister", which
# with --files removes the installed files too). The man pages of the two tools are installed with
# them (tools/setup).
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
    OrvIOB1 OrvKUtil OrvKSTFA OrvKUpdt OrvKOcr OrvRegSvr orv-config OrvInstallReg OrvIconExport OrvStopBroker)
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
# Built with the run path they are installed with ($ORIGIN, the language libraries' the folder
# above). Otherwise CMake leaves room in the build tree's run path to rewrite it at install, an
# empty trailing entry ("$ORIGIN:") that makes the loader look for every library in the current
# directory as well.
set_target_properties(${ORV_INSTALLED_TARGETS} ${orv_installed_language_libraries}
    PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(PROGRAMS tools/setup/orv-setup DESTINATION ${ORV_INSTALL_FOLDER})

# The links in bin, then, for an installation of the user's own, the list of what the install put
# into the prefix (lib/orvane/install_manifest.txt: each file's SHA-256 as installed and its path
# from the prefix), from which "orv-setup unregister --files" removes what is still as installed
# and nothing else. A file that an earlier install listed and this one no longer installs stays
# listed while it is unchanged, so that it goes too.
install(CODE [[
    set(orv_folder "${CMAKE_INSTALL_PREFIX}/lib/orvane")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
    foreach(tool orv-setup orv-config)
        set(orv_link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${tool}")
        file(CREATE_LINK "../lib/orvane/${tool}" "${orv_link}" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${orv_link}")
    endforeach()
    if("$ENV{DESTDIR}" STREQUAL "")
        set(orv_manifest "${orv_folder}/install_manifest.txt")
        set(orv_listed "")
        set(orv_paths "")
        foreach(orv_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
            file(RELATIVE_PATH orv_path "${CMAKE_INSTALL_PREFIX}" "${orv_file}")
            file(SHA256 "${orv_file}" orv_hash)
            list(APPEND orv_paths "${orv_path}")
            string(APPEND orv_listed "${orv_hash}  ${orv_path}\n")
        endforeach()
        if(EXISTS "${orv_manifest}")
            file(STRINGS "${orv_manifest}" orv_earlier)
            foreach(orv_line IN LISTS orv_earlier)
                string(SUBSTRING "${orv_line}" 0 64 orv_hash)
                string(SUBSTRING "${orv_line}" 66 -1 orv_path)
                list(FIND orv_paths "${orv_path}" orv_index)   # (IN_LIST needs a policy the script lacks)
                if(orv_index EQUAL -1 AND EXISTS "${CMAKE_INSTALL_PREFIX}/${orv_path}")
                    file(SHA256 "${CMAKE_INSTALL_PREFIX}/${orv_path}" orv_now)
                    if(orv_now STREQUAL orv_hash)
                        string(APPEND orv_listed "${orv_line}\n")
                    endif()
                endif()
            endforeach()
        endif()
        file(WRITE "${orv_manifest}.tmp" "${orv_listed}")
        file(RENAME "${orv_manifest}.tmp" "${orv_manifest}")
        execute_process(COMMAND "${orv_folder}/orv-setup" register COMMAND_ERROR_IS_FATAL ANY)
    endif()
]])
