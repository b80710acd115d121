# tavlo_library(NAME [WIDGETS] [SUBDIRS ...] [DEPS ...])
# Builds the folder's own sources (and those of the SUBDIRS named; never tests/) into a static
# library. Files are picked up by glob so a new file needs no edit here. A subfolder with its own
# CMakeLists.txt (Platform/X11, Tavlo/UI) is a target of its own and is not globbed here.
# WIDGETS marks a target that may link Qt Widgets; the link-line check fails for any other.
function(tavlo_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS;SUBDIRS" ${ARGN})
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
  set_property(GLOBAL APPEND PROPERTY TAVLO_LIBRARIES ${name})
  if(ARG_WIDGETS)
    set_property(GLOBAL APPEND PROPERTY TAVLO_WIDGET_LIBRARIES ${name})
  endif()
endfunction()

# tavlo_executable(NAME [DEPS ...]): the folder's sources as a program. Nothing is made while the
# folder has no sources yet.
function(tavlo_executable name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS *.cpp)
  if(NOT sources)
    return()
  endif()
  file(GLOB files CONFIGURE_DEPENDS *.cpp *.h)
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE tavlo_options ${ARG_DEPS})
endfunction()

# tavlo_tests(NAME [MAIN target] [ISOLATE suite ...] [SUBDIRS ...] [DEPS ...])
# The folder's tests/*.cpp (and those of the SUBDIRS named, each in its own tests/; their goldens
# stay in the folder's one tests/data) as one executable NAMETests, registered with ctest one entry per test
# suite ("NAMETests.Suite"): the cases of a suite share one process, since starting a sanitized
# process costs far more than most cases. A suite named in ISOLATE runs one process per case
# instead ("NAMETests.Suite.Case"), for cases that can't share one.
# MAIN is the target holding main(): TestingMain (a QCoreApplication) by default, TestingGuiMain
# for kits that paint, TestingWidgetsMain for widgets and windows, or a folder's own.
function(tavlo_tests name)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS;ISOLATE;SUBDIRS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN TestingMain)
  endif()
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    return()
  endif()
  set(exe ${name}Tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${name} Testing ${ARG_MAIN} ${ARG_DEPS} GTest::gmock)
  target_compile_definitions(${exe} PRIVATE TAVLO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  target_compile_options(${exe} PRIVATE -include ${PROJECT_SOURCE_DIR}/Testing/Printers.h)

  # The suites are listed by the built program itself, after each build.
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  add_custom_command(TARGET ${exe} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${exe}> -DNAME=${exe} -DOUT=${listed}
            "-DISOLATE=${ARG_ISOLATE}" -P ${PROJECT_SOURCE_DIR}/cmake/TavloSuites.cmake
    BYPRODUCTS ${listed}
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS \"${listed}\")\n"
    "  include(\"${listed}\")\n"
    "else()\n"
    "  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# The link line carries the architecture: models and kits link no widgets. Walks each library's
# link closure (our targets and the imported ones) and registers a ctest entry that fails with the
# chain that reaches Qt6::Widgets from a library not marked WIDGETS.
function(tavlo_widgets_path target out visited)
  set(${out} "" PARENT_SCOPE)
  if(target STREQUAL "Qt6::Widgets")
    set(${out} "${target}" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${target} OR "${target}" IN_LIST ${visited})
    return()
  endif()
  list(APPEND ${visited} ${target})
  set(${visited} "${${visited}}" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  foreach(link ${links})
    # $<LINK_ONLY:X> still links X; other generator expressions can't be judged here
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link MATCHES "^\\$<")
      continue()
    endif()
    tavlo_widgets_path(${link} path ${visited})
    set(${visited} "${${visited}}" PARENT_SCOPE)
    if(path)
      set(${out} "${target} -> ${path}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(tavlo_check_link_line)
  get_property(libraries GLOBAL PROPERTY TAVLO_LIBRARIES)
  get_property(allowed GLOBAL PROPERTY TAVLO_WIDGET_LIBRARIES)
  set(faults "")
  foreach(library ${libraries})
    if(library IN_LIST allowed)
      continue()
    endif()
    set(visited "")
    tavlo_widgets_path(${library} path visited)
    if(path)
      list(APPEND faults "${path}")
    endif()
  endforeach()
  if(faults)
    list(JOIN faults "; " text)
    add_test(NAME LinkLine.NoWidgetsBelowTheUI
             COMMAND ${CMAKE_COMMAND} -E echo "links Qt Widgets without being a UI target: ${text}")
    set_tests_properties(LinkLine.NoWidgetsBelowTheUI PROPERTIES WILL_FAIL TRUE)
  else()
    list(REMOVE_ITEM libraries ${allowed})
    list(JOIN libraries " " text)
    add_test(NAME LinkLine.NoWidgetsBelowTheUI COMMAND ${CMAKE_COMMAND} -E echo "no Qt Widgets in: ${text}")
  endif()
endfunction()

# Includes point down: cmake/IncludeRules.cmake says which folders each folder may include, and
# this ctest entry fails with every include that breaks it. A second entry runs the same check on a
# small tree in which a page includes another page, and must find exactly that include.
function(tavlo_check_includes)
  add_test(NAME IncludeRules.EachFolderIncludesOnlyWhatItMay
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  add_test(NAME IncludeRules.APageIncludingAnotherPageFails
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/cmake/tests/includes
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  set_tests_properties(IncludeRules.APageIncludingAnotherPageFails PROPERTIES
    PASS_REGULAR_EXPRESSION "Tavlo/UI/Pages/Home/HomeThing.cpp: #include .Tavlo/UI/Pages/Style/StyleThing.h."
    FAIL_REGULAR_EXPRESSION "Controls/Control.h")
endfunction()
