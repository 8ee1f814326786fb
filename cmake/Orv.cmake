# Helpers shared by every subsystem's CMakeLists.txt.
include(GoogleTest)

# orv_tests_below()
# What follows in the calling CMakeLists.txt is for the tests alone (test programs, their modules,
# fixtures and helper programs, benchmarks, the simulated appliance): left out when ORV_TESTS is
# off, so that an installation builds without the test tools and their packages.
macro(orv_tests_below)
    if(NOT ORV_TESTS)
        return()
    endif()
endmacro()

# orv_add_test(<name> LABEL <subsystem> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>])
# One GoogleTest binary beside the deliverables (so that "beside the program" finds them); each of
# its tests becomes a ctest test labelled with its subsystem, stopped after TIMEOUT seconds (300).
function(orv_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_testing GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# orv_add_module(<name> SUFFIX .so|.vpi SOURCES <files...> [LIBS <targets...>] [EXPORTS <symbols...>])
# A library loaded at run time through the layer's LoadLibrary: no "lib" prefix, output beside the
# programs, the static helper libraries linked in so that the module keeps its own copy of their
# state (the layer, OrvPlatform.so, is one per process). Only the named entry points and the loader's hooks (OrvModuleAttach,
# OrvModuleDetach, where the module defines them) are exported: a version script hides every
# other symbol, those that library headers give default visibility included, so that no two
# modules ever share one.
function(orv_add_module name)
    cmake_parse_arguments(ARG "" "SUFFIX" "SOURCES;LIBS;EXPORTS" ${ARGN})
    if(NOT ARG_SUFFIX MATCHES "^\\.(so|vpi)$")
        message(FATAL_ERROR "orv_add_module(${name}): SUFFIX must be .so or .vpi")
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}.exports")
    set(exports "")
    foreach(symbol OrvModuleAttach OrvModuleDetach ${ARG_EXPORTS})
        string(APPEND exports "    ${symbol};\n")
    endforeach()
    file(CONFIGURE OUTPUT "${script}" CONTENT "{\n  global:\n${exports}  local: *;\n};\n")
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${ARG_SUFFIX}" LINK_DEPENDS "${script}")
    target_link_options(${name} PRIVATE "-Wl,--version-script=${script}" -Wl,--no-undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_platform)
endfunction()

# orv_add_language_library(<title> LANGUAGE <language> SOURCES <files...>)
# The language library of the module titled <title> (its file name without the extension): string
# tables only (the project's folder on the include path), built as "<title>_<language>.so" in the
# folder <language> beside the deliverables, where the module's language loader (HelpResDllLoad)
# looks for it. The layer it links is in the folder above.
function(orv_add_language_library title)
    cmake_parse_arguments(ARG "" "LANGUAGE" "SOURCES" ${ARGN})
    set(name ${title}_${ARG_LANGUAGE})
    orv_add_module(${name} SUFFIX .so SOURCES ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${ARG_LANGUAGE}
        BUILD_RPATH "\$ORIGIN/.." INSTALL_RPATH "\$ORIGIN/..")
endfunction()

# The languages every program and plug-in speaks besides its built-in English.
set(ORV_LANGUAGES de fr)

# orv_add_language_libraries(<title> <table source prefix>)
# A deliverable's language libraries, one per language of ORV_LANGUAGES from
# "<prefix>_<language>.cpp", installed beside it (the titles in ORV_INSTALLED_LANGUAGE_LIBRARIES).
function(orv_add_language_libraries title prefix)
    foreach(language ${ORV_LANGUAGES})
        orv_add_language_library(${title} LANGUAGE ${language} SOURCES ${prefix}_${language}.cpp)
    endforeach()
    set_property(GLOBAL APPEND PROPERTY ORV_INSTALLED_LANGUAGE_LIBRARIES ${title})
endfunction()
