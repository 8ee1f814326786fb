# The Debian package's version, from the project's version and the git history of the source tree:
#   <version>+r<commits>.g<commit>                     a committed tree
#   <version>+r<commits>.g<commit>.local.<UTC time>    a tree with changes not committed
# <commits> counts the commits that lead to the tree's commit, so a later commit always gives a
# higher version and apt upgrades to it; a tree with changes sorts above its commit and below the
# next one. Without git history (a copy of the files) the version is the project's alone.
#
# Also a script, for the tests: cmake -DORV_VERSION=1.0.0 -DORV_SOURCE=<folder> -P PackageVersion.cmake
# prints the version of the tree in <folder>.

# orv_package_version(<variable> <project version> <source folder>)
function(orv_package_version variable version source)
    set(${variable} ${version} PARENT_SCOPE)
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        return()
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
        WORKING_DIRECTORY ${source} OUTPUT_VARIABLE commits RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0)
        return()
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
        WORKING_DIRECTORY ${source} OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain
        WORKING_DIRECTORY ${source} OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
    set(package_version ${version}+r${commits}.g${commit})
    if(NOT changes STREQUAL "")
        string(TIMESTAMP now "%Y%m%d%H%M%S" UTC)
        string(APPEND package_version .local.${now})
    endif()
    set(${variable} ${package_version} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    orv_package_version(orv_version ${ORV_VERSION} ${ORV_SOURCE})
    message(NOTICE ${orv_version})
endif()
