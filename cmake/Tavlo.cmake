# tavlo_library(NAME [SUBDIRS ...] [DEPS ...])
# Builds the folder's own sources (and those of the SUBDIRS named; never tests/) into a static
# library named after the folder. Files are picked up by glob so a new file needs no edit here.
function(tavlo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  set(patterns *.cpp *.h)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND patterns ${sub}/*.cpp ${sub}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
    add_library(${name} STATIC ${files})
    target_link_libraries(${name} PUBLIC tavlo_options ${ARG_DEPS})
  else()
    # header-only so far (a folder being started): still a target others can name
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tavlo_options ${ARG_DEPS})
  endif()
endfunction()

# tavlo_tests(NAME [DEPS ...]): the folder's tests/*.cpp as one executable NAMETests, registered with ctest.
function(tavlo_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}Tests ${sources})
  target_link_libraries(${name}Tests PRIVATE ${name} Testing TestingMain ${ARG_DEPS} GTest::gmock)
  target_compile_definitions(${name}Tests PRIVATE TAVLO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  target_compile_options(${name}Tests PRIVATE -include ${PROJECT_SOURCE_DIR}/Testing/Printers.h)
  gtest_discover_tests(${name}Tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
