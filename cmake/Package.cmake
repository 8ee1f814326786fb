# The Debian package orvane (./build.sh package runs cpack in the optimised build folder): what
# "cmake --install" installs, under /usr, and for every user of the machine the menu entries of the
# utility and the assistant with their icons and the broker's autostart entry (the install
# component "system", which a user's own installation leaves out: orv-setup writes the user's own
# entries there). Nothing is registered when the package is installed: each user's first start of
# a program registers it for that user (common/InstallReg.h).
#
# The version: the project's, the count of commits and the commit; a tree with changes not
# committed says so (cmake/PackageVersion.cmake).
include(cmake/PackageVersion.cmake)
orv_package_version(ORV_PACKAGE_VERSION ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR})
set(ORV_PACKAGE_MAINTAINER "Vellora maintainers <vellora@orvane.invalid>" CACHE STRING
    "The Debian package's maintainer: name and address")
string(TIMESTAMP ORV_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(tools/package/changelog.in changelog @ONLY)

set(orv_package_folder ${PROJECT_SOURCE_DIR}/tools/package)
install(FILES ${orv_package_folder}/orvane-OrvKUtil.desktop ${orv_package_folder}/orvane-OrvKSTFA.desktop
    DESTINATION share/applications COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${orv_package_folder}/orvane-OrvIOB1.desktop
    DESTINATION /etc/xdg/autostart COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${orv_package_folder}/copyright DESTINATION share/doc/orvane COMPONENT system EXCLUDE_FROM_ALL)
# The icons as the programs paint them, and the changelog compressed without a time stamp.
install(CODE "set(orv_icon_export \"$<TARGET_FILE:OrvIconExport>\")
              set(orv_changelog \"${CMAKE_CURRENT_BINARY_DIR}/changelog\")"
    COMPONENT system EXCLUDE_FROM_ALL)
install(CODE [[
    set(orv_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(orv_icons "${orv_root}/share/icons/hicolor/48x48/apps")
    file(MAKE_DIRECTORY "${orv_icons}" "${orv_root}/share/doc/orvane")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${orv_icon_export}" "${orv_icons}"
        COMMAND_ERROR_IS_FATAL ANY)
    foreach(program OrvKUtil OrvKSTFA)
        file(RENAME "${orv_icons}/${program}.png" "${orv_icons}/orvane-${program}.png")
    endforeach()
    execute_process(COMMAND gzip -9nc "${orv_changelog}" OUTPUT_FILE "${orv_root}/share/doc/orvane/changelog.gz"
        COMMAND_ERROR_IS_FATAL ANY)
]] COMPONENT system EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${ORV_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of the Vellora page-capturing appliance")
set(CPACK_PACKAGE_DESCRIPTION "\
Receives the sessions of documents that the battery-powered Vellora\n\
appliance sends over infrared or a serial cable, and saves them as TIFF,\n\
multi-page TIFF or PDF files, searchable PDF files included, or queues them\n\
for the Save-to-File Assistant. With a configuration utility, a firmware\n\
updater and a user guide in English, German and French.")
# Staged with DESTDIR: the autostart entry's absolute destination lands in the package too, and
# the install step does not register the staged files for the user who makes the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified system)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME orvane)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps (the package's own ones beside them
# through the run path $ORIGIN); and what they load at run time without linking it: Tesseract's
# language packs and orientation data, Qt's translations of its own texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "tesseract-ocr-eng, tesseract-ocr-deu, tesseract-ocr-fra, tesseract-ocr-osd, qt6-translations-l10n")
# xdg-open opens the guide's pages, addresses and folders.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# The autostart entry is a configuration file: a removal leaves it (its TryExec then keeps it from
# starting anything), a purge takes it away.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${orv_package_folder}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No ldconfig calls for the libraries of our own (cmake/PackageWithoutLdconfig.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageWithoutLdconfig.cmake)
include(CPack)
