# Run by cpack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS): the package is made
# again without the maintainer scripts that CPack writes for every package with a shared object
# under /usr/lib, which only call ldconfig. The package's libraries are private to its programs
# (/usr/lib/orvane, found through their run path), not the loader's cache's, and the package has no
# maintainer script of its own. The files, their owners and modes, and the control files stay.
foreach(orv_package IN LISTS CPACK_PACKAGE_FILES)
    set(orv_tree "${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig")
    file(REMOVE_RECURSE "${orv_tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${orv_package}" "${orv_tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${orv_tree}/DEBIAN/postinst" "${orv_tree}/DEBIAN/postrm")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${orv_tree}" "${orv_package}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${orv_tree}")
endforeach()
