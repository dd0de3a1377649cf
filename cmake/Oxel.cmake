# oxel_library(<target> <folder> [PUBLIC libs...] [PRIVATE libs...] [EXCLUDE files...])
# One static library from the folder's own sources (not its sub-folders). The
# project root is its include base, so includes read "core/Log.h". PUBLIC
# names what the folder's headers include, PRIVATE what only its sources
# include (see the rules in the root CMakeLists.txt). A folder without a
# source file is an error: declare its library with its first source.
function(oxel_library target folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "oxel_library(${target}): put ${ARG_UNPARSED_ARGUMENTS} after PUBLIC or PRIVATE")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${folder}/${ex})
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    message(FATAL_ERROR "oxel_library(${target}): ${folder}/ has no source file")
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_PUBLIC)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC})
  endif()
  if(ARG_PRIVATE)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# oxel_test(<name> <folder> [libs...]): one test program per folder of tests/,
# each test case discovered by ctest and run in its own process. Name every
# library the folder's tests include; GoogleTest, QtTest, the test support and
# the resources come with every test program.
function(oxel_test name folder)
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    message(FATAL_ERROR "oxel_test(${name}): tests/${folder}/ has no test file")
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} oxel_test_support oxel_resources GTest::gtest Qt5::Test)
  # The program's flows drive the whole window with timed waits: they run
  # alone, so the rest of the suite running beside them cannot starve them.
  set(serial)
  if(name STREQUAL "test_app")
    set(serial RUN_SERIAL TRUE)
  endif()
  if(OXEL_WHOLE_TEST_PROGRAMS)
    # One ctest test per program, all its cases in one process: what one case
    # leaves behind (a timer, a connection, a process-wide value) meets the
    # next, and the sanitizers start once per program, not once per case.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${serial})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing a test program can take long on a loaded machine.
    DISCOVERY_TIMEOUT 120
    # Name parameterised tests by their gtest names (index or generator),
    # not by a print of the parameter, which may be a byte dump of a struct
    # holding pointers and so change with every build.
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 ${serial})
endfunction()
