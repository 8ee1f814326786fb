# Helpers shared by every subsystem's CMakeLists.txt.
include(GoogleTest)

# orv_add_test(<name> LABEL <subsystem> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest binary beside the deliverables (so that "beside the program" finds them); each of
# its tests becomes a ctest test labelled with its subsystem.
function(orv_add_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_testing GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()
