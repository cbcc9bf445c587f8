# Build helpers shared by every folder.

# QScintilla ships no CMake package on Debian; wrap the library ourselves.
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h
    PATHS /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6 REQUIRED)
if(NOT TARGET vn::qscintilla)
    add_library(vn::qscintilla UNKNOWN IMPORTED)
    set_target_properties(vn::qscintilla PROPERTIES
        IMPORTED_LOCATION ${QSCINTILLA_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${QSCINTILLA_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES "Qt6::Widgets;Qt6::PrintSupport")
endif()

set(VN_WARNINGS -Wall -Wextra)

# What the simulator's engine defines ahead of SQLite's header, in every file
# alike however its files are compiled: the pre-update hook, which the
# system library is built with.
set(VNSIM_SQLITE_DEFINITIONS SQLITE_ENABLE_PREUPDATE_HOOK=1)

function(vn_warnings target)
    target_compile_options(${target} PRIVATE ${VN_WARNINGS})
endfunction()

# Tests and benchmarks carry line tables and function names, enough for a
# backtrace, not full debug information: they link several times each, and
# debug information is most of what the linker moves.
function(vn_light_debug target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# Test code is compiled at -O1: its objects were the largest share of a clean
# build, -O2 bought the tests no time worth its compile time, and the
# libraries under test keep their own optimisation. Not -O0, which compiles a
# quarter faster: the linker keeps one copy of each inline function and
# template, often the test object's, and the simulator linked into a test
# then ran its containers unoptimised (its demo database took six times as
# long to build).
function(vn_test_code target)
    vn_light_debug(${target})
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
endfunction()

# vn_module(<name> [RECURSE] [QT] [DEPS <targets>...] [EXCLUDE <files>...])
# A static library of every source file in the current folder but the
# EXCLUDE ones (built into a library of their own). Headers are included as
# "<folder>/<file>.h" relative to src/. QT turns on moc.
function(vn_module name)
    cmake_parse_arguments(M "RECURSE;QT" "" "DEPS;EXCLUDE" ${ARGN})
    if(M_RECURSE)
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS *.cpp *.c *.h)
    else()
        file(GLOB srcs CONFIGURE_DEPENDS *.cpp *.c *.h)
    endif()
    foreach(x ${M_EXCLUDE})
        list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
    endforeach()
    set(has_cpp FALSE)
    foreach(s ${srcs})
        if(s MATCHES "\\.(cpp|c)$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(NOT has_cpp)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${M_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    vn_warnings(${name})
    if(M_QT)
        vn_automoc(${name})
        vn_autogen_follows_sources(${name} "${srcs}")
    endif()
endfunction()

# vn_program_link_order(<target>): the program names Qt Widgets, Gui and Core
# and the C++ library first among the libraries it needs. The dynamic linker
# looks each symbol of the program and of its libraries up in that order at
# every start, and most are those four's: after Charts, Xml, Svg, QScintilla
# and the rest, every lookup passed over those first (a thirtieth of the
# start to the logon dialog). lld orders the libraries by their first naming.
function(vn_program_link_order target)
    target_link_options(${target} PRIVATE "$<TARGET_FILE:Qt6::Widgets>" "$<TARGET_FILE:Qt6::Gui>"
        "$<TARGET_FILE:Qt6::Core>" -lstdc++)
endfunction()

# vn_automoc(<target>): moc for the target's Q_OBJECT classes, through
# vn_moc.in (moc without the system headers).
get_target_property(VN_QT_MOC Qt6::moc IMPORTED_LOCATION)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vn_moc.in ${PROJECT_BINARY_DIR}/vn_moc @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
function(vn_automoc target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON
        AUTOMOC_EXECUTABLE ${PROJECT_BINARY_DIR}/vn_moc)
endfunction()

# No precompiled headers: loading one made of the Qt headers (370 MB) cost
# seven to nine seconds of system time per object on our machines, more
# than the parsing it saved, so a file compiles in about a third less CPU
# time without it.

# moc runs again only when a file it scanned changes; a header newly added to
# a globbed folder is not one of them. A generated header listing the
# folder's files, rewritten only when the list changes, is one: moc scans it
# like every header of the target.
function(vn_autogen_follows_sources target srcs)
    string(REPLACE ";" "\n// " listing "${srcs}")
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h)
    file(CONFIGURE OUTPUT ${list_file}
        CONTENT "#pragma once\n// Files of ${target}:\n// ${listing}\n")
    target_sources(${target} PRIVATE ${list_file})
endfunction()

# vn_test_paths(<target>): TEST_DATA_DIR, TEST_BINARY_DIR (the current build
# folder), VN_BUILD_DIR, SIM_HOME_DIR and SIM_LIB_DIR for a test or benchmark,
# as absolute paths found at run time (cmake/vn_test_paths.h). An absolute
# path compiled into an object would make every clone's objects differ from
# the compiler cache's.
function(vn_test_paths target)
    if(NOT TARGET vn_test_paths)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/vn_test_paths.cpp.in
            ${PROJECT_BINARY_DIR}/vn_test_paths.cpp @ONLY)
        add_library(vn_test_paths STATIC ${PROJECT_BINARY_DIR}/vn_test_paths.cpp)
        vn_warnings(vn_test_paths)
    endif()
    file(RELATIVE_PATH folder ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    # On the command line, not in the header, so the header is the same for
    # every target.
    vn_tree_path(${target} TEST_BINARY_DIR BUILD "${folder}")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
        # The executable linking the objects links the library.
        target_link_libraries(${target} INTERFACE vn_test_paths)
    else()
        target_link_libraries(${target} PRIVATE vn_test_paths)
    endif()
    # Ahead of any code.
    target_compile_options(${target} PRIVATE
        "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/vn_test_paths.h")
endfunction()

# vn_tree_path(<target> <macro> SOURCE|BUILD <relative path>): the macro as the
# absolute path of a file or folder below the source or build tree, found at
# run time like the paths of vn_test_paths (which the target must use).
function(vn_tree_path target macro tree relative)
    if(tree STREQUAL "SOURCE")
        set(root InSource)
    elseif(tree STREQUAL "BUILD")
        set(root InBuild)
    else()
        message(FATAL_ERROR "vn_tree_path: SOURCE or BUILD, not ${tree}")
    endif()
    target_compile_definitions(${target} PRIVATE
        "${macro}=(::vn::testpaths::${root}(\"${relative}\"))")
endfunction()

# vn_use_xlsx_check(<target>): the target reads workbooks back through
# tests/platform/workbook/xlsx_check.py (python3-openpyxl); see xlsxdump.h.
function(vn_use_xlsx_check target)
    find_program(VN_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT VN_PYTHON3)
        find_program(VN_PYTHON3 NAMES python3)
    endif()
    target_compile_definitions(${target} PRIVATE VN_PYTHON3="${VN_PYTHON3}")
    vn_tree_path(${target} XLSX_CHECK SOURCE tests/platform/workbook/xlsx_check.py)
endfunction()

# vn_gtest(<name> DEPS <targets>...): one GoogleTest executable of every *.cpp
# in the current folder (not below it).
function(vn_gtest name)
    cmake_parse_arguments(T "QT" "" "DEPS;ENV" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS *.cpp *.h)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    vn_warnings(${name})
    vn_test_code(${name})
    if(T_QT)
        vn_automoc(${name})
        vn_autogen_follows_sources(${name} "${srcs}")
    endif()
    vn_test_paths(${name})
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()

# vn_qtest(DEPS <targets>... [NEEDS <targets>...] [ENV <variables>...]): a
# QtTest of every tst_*.cpp in the current folder, all compiled in one target
# (VN_QTEST in the caller's scope, for the folder's own definitions, include
# folders and libraries; a unity build compiles its files in batches) and
# linked into one executable for the folder (qtests_<folder>), since compiling
# and linking them one by one cost more than running them. Each file is still
# a test of its own, run in a process of its own; widgets tests run headless.
# NEEDS names what the tests run (the simulator's library, the home's
# programs): built before the tests, never before their compile; targets that
# are not there are left out.
function(vn_qtest)
    cmake_parse_arguments(T "" "" "DEPS;NEEDS;ENV" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS tst_*.cpp)
    if(NOT srcs)
        return()
    endif()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" folder "${folder}")
    set(exe qtests_${folder})
    set(objects qtests_${folder}_objects)
    add_library(${objects} OBJECT ${srcs})
    vn_automoc(${objects})
    vn_autogen_follows_sources(${objects} "${srcs}")
    target_link_libraries(${objects} PUBLIC ${T_DEPS} Qt6::Test Qt6::Widgets)
    target_compile_options(${objects} PRIVATE
        "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/vn_qtest_register.h")
    vn_test_paths(${objects})
    vn_warnings(${objects})
    vn_test_code(${objects})
    add_executable(${exe} ${PROJECT_SOURCE_DIR}/cmake/vn_qtest_main.cpp)
    target_link_libraries(${exe} PRIVATE ${objects})
    vn_warnings(${exe})
    vn_test_code(${exe})
    foreach(need ${T_NEEDS})
        if(TARGET ${need})
            add_dependencies(${exe} ${need})
        endif()
    endforeach()
    foreach(src ${srcs})
        get_filename_component(base ${src} NAME_WE)
        add_test(NAME ${base} COMMAND ${exe} ${base})
        set_tests_properties(${base} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
    endforeach()
    set(VN_QTEST ${objects} PARENT_SCOPE)
endfunction()

# vn_bench(<name> DEPS ...): a Google Benchmark executable of every *.cpp in
# the current folder. Built, never run by the tests.
function(vn_bench name)
    cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS *.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
    vn_test_paths(${name})
    vn_warnings(${name})
    vn_light_debug(${name})
endfunction()

# Adds every listed subfolder that has a CMakeLists.txt, in the order given.
function(vn_add_folders)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# vn_use_fake_tool(<target>...): the test uses the stand-in Oracle tool of
# tests/standin (header "standin/faketool.h"), built before it.
function(vn_use_fake_tool)
    foreach(target ${ARGN})
        add_dependencies(${target} vn_fake_tool)
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    endforeach()
endfunction()
