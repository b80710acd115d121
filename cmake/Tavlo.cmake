# tavlo_owns(TARGET PATH ...): the files under each PATH (a folder, or a single file) are TARGET's
# for the include check: they may include only the files of TARGET and of the targets it links.
# A file belongs to the longest PATH that holds it. tavlo_library, tavlo_tests and
# tavlo_executable call it for their folders; targets made by hand call it themselves.
function(tavlo_owns target)
  foreach(path ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    set_property(GLOBAL APPEND PROPERTY TAVLO_OWNED "${relative}=${target}")
  endforeach()
endfunction()

# tavlo_library(NAME [WIDGETS] [SUBDIRS ...] [FILES ...] [EXCLUDE ...] [DEPS ...])
# Builds the folder's own sources (and those of the SUBDIRS named; never tests/) into a static
# library. Files are picked up by glob so a new file needs no edit here. A subfolder with its own
# CMakeLists.txt (Platform/X11, Tavlo/UI) is a target of its own and is not globbed here.
# FILES makes a target of some files of the folder only (names without extension: each one's .cpp
# and .h), which owns just those; EXCLUDE leaves files so named out of the folder's glob (another
# target's FILES).
# WIDGETS marks a target that may link Qt Widgets; the link-line check fails for any other.
function(tavlo_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS;SUBDIRS;FILES;EXCLUDE" ${ARGN})
  set(patterns *.cpp *.h)
  if(ARG_FILES)
    set(patterns "")
    foreach(file ${ARG_FILES})
      list(APPEND patterns ${file}.cpp ${file}.h)
    endforeach()
  endif()
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND patterns ${sub}/*.cpp ${sub}/*.h)
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${patterns})
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM files ${CMAKE_CURRENT_SOURCE_DIR}/${file}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${file}.h)
  endforeach()
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${files})
    target_link_libraries(${name} PUBLIC tavlo_options ${ARG_DEPS})
  else()
    # header-only so far (a folder being started): still a target others can name
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tavlo_options ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVLO_LIBRARIES ${name})
  if(ARG_FILES)
    tavlo_owns(${name} ${files})
  else()
    tavlo_owns(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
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
  tavlo_owns(${name} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# tavlo_tests(NAME [MAIN target] [ISOLATE suite ...] [SUBDIRS ...] [SHARES file ...] [DEPS ...])
# The folder's tests/*.cpp (and those of the SUBDIRS named, each in its own tests/; their goldens
# stay in the folder's one tests/data) as one executable NAMETests, registered with ctest one entry per test
# suite ("NAMETests.Suite"): the cases of a suite share one process, since starting a sanitized
# process costs far more than most cases. A suite named in ISOLATE runs one process per case
# instead ("NAMETests.Suite.Case"), for cases that can't share one.
# SHARES names header-only test support of another folder's tests/ (from the repo root) that these
# tests include too: the include check then takes it as theirs as well.
# MAIN is the target holding main(): TestingMain (a QCoreApplication) by default, TestingGuiMain
# for kits that paint, TestingWidgetsMain for widgets and windows, or a folder's own.
function(tavlo_tests name)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS;ISOLATE;SUBDIRS;SHARES" ${ARGN})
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
  tavlo_owns(${exe} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  foreach(sub ${ARG_SUBDIRS})
    tavlo_owns(${exe} ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests)
  endforeach()
  foreach(shared ${ARG_SHARES})
    set_property(GLOBAL APPEND PROPERTY TAVLO_SHARED "${shared}=${exe}")
  endforeach()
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

# What `target` links directly (its own and its interface's link libraries), without the generator
# expressions that can't be judged at configure time ($<LINK_ONLY:X> still links X).
function(tavlo_direct_links target out)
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
  set(direct "")
  foreach(link ${links})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(NOT link MATCHES "^\\$<")
      list(APPEND direct ${link})
    endif()
  endforeach()
  set(${out} "${direct}" PARENT_SCOPE)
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
  tavlo_direct_links(${target} links)
  foreach(link ${links})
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

# Includes point down: a target's files (its tests' too) include only the targets it links, and
# cmake/IncludeRules.cmake says which folders each folder may include inside them; this ctest entry
# fails with every include that breaks either. More run the same check on small trees in which
# a page includes another page (with quotes and with angle brackets, and by climbing with ".."),
# and a target a target it doesn't link (both ways), and must find exactly those includes.
# Every target of ours that `target` reaches through its link line, itself included.
function(tavlo_link_closure target out)
  set(reached "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT TARGET ${next} OR next IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${next})
    tavlo_direct_links(${next} links)
    list(APPEND pending ${links})
  endwhile()
  set(${out} "${reached}" PARENT_SCOPE)
endfunction()

# Writes the include check's view of the targets: which paths each target owns (tavlo_owns) and,
# for each, the owning targets it links, so a file may include only what its target links.
function(tavlo_write_include_targets file)
  get_property(owned GLOBAL PROPERTY TAVLO_OWNED)
  set(owners "")
  foreach(entry ${owned})
    string(REGEX REPLACE "^.*=" "" owner "${entry}")
    list(APPEND owners ${owner})
  endforeach()
  list(REMOVE_DUPLICATES owners)
  set(text "# Written by cmake/Tavlo.cmake at configure time for cmake/CheckIncludes.cmake.\n")
  get_property(shared GLOBAL PROPERTY TAVLO_SHARED)
  string(APPEND text "set(TAVLO_OWNED \"${owned}\")\n")
  string(APPEND text "set(TAVLO_SHARED \"${shared}\")\n")
  foreach(owner ${owners})
    tavlo_link_closure(${owner} closure)
    set(links "")
    foreach(reached ${closure})
      if(reached IN_LIST owners)
        list(APPEND links ${reached})
      endif()
    endforeach()
    string(APPEND text "set(TAVLO_LINKS_${owner} \"${links}\")\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

function(tavlo_check_includes)
  set(targets ${PROJECT_BINARY_DIR}/IncludeTargets.cmake)
  tavlo_write_include_targets(${targets})
  add_test(NAME IncludeRules.EachFolderIncludesOnlyWhatItMay
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DTARGETS=${targets}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  add_test(NAME IncludeRules.APageIncludingAnotherPageFails
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/cmake/tests/includes
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  set_tests_properties(IncludeRules.APageIncludingAnotherPageFails PROPERTIES
    PASS_REGULAR_EXPRESSION "Tavlo/UI/Pages/Home/HomeThing.cpp: #include .Tavlo/UI/Pages/Style/StyleThing.h."
    FAIL_REGULAR_EXPRESSION "Controls/Control.h")
  add_test(NAME IncludeRules.ATargetIncludingWhatItDoesNotLinkFails
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/cmake/tests/targets
                   -DTARGETS=${PROJECT_SOURCE_DIR}/cmake/tests/targets/targets.cmake
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  set_tests_properties(IncludeRules.ATargetIncludingWhatItDoesNotLinkFails PROPERTIES
    PASS_REGULAR_EXPRESSION "App/App.cpp: #include .Other/Other.h. \\(App does not link Other\\)"
    FAIL_REGULAR_EXPRESSION "Kit/Kit.h|Support.h")
  # #include <...> of the project's own folders is read as well, on both checks
  add_test(NAME IncludeRules.AnAngledIncludeOfAnotherPageFails
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/cmake/tests/includes
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  set_tests_properties(IncludeRules.AnAngledIncludeOfAnotherPageFails PROPERTIES
    PASS_REGULAR_EXPRESSION "Pages/Dictionary/DictionaryThing.cpp: #include <Tavlo/UI/Pages/Style/StyleThing.h>"
    FAIL_REGULAR_EXPRESSION "Controls/Control.h|QString|vector")
  add_test(NAME IncludeRules.AnAngledIncludeOfWhatATargetDoesNotLinkFails
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/cmake/tests/targets
                   -DTARGETS=${PROJECT_SOURCE_DIR}/cmake/tests/targets/targets.cmake
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  set_tests_properties(IncludeRules.AnAngledIncludeOfWhatATargetDoesNotLinkFails PROPERTIES
    PASS_REGULAR_EXPRESSION "App/Angled.cpp: #include <Other/Other.h> \\(App does not link Other\\)"
    FAIL_REGULAR_EXPRESSION "Kit/Kit.h|Support.h")
  add_test(NAME IncludeRules.AnIncludeThatClimbsWithDotDotFails
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/cmake/tests/includes
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  set_tests_properties(IncludeRules.AnIncludeThatClimbsWithDotDotFails PROPERTIES
    PASS_REGULAR_EXPRESSION "Pages/Settings/SettingsThing.cpp: #include .[.][.]/Style/StyleThing.h. \\(an include names"
    FAIL_REGULAR_EXPRESSION "Controls/Control.h")
endfunction()

# No co_await inside a conditional expression (?:, && or ||): g++ 12 resumes such a coroutine
# past a suspension that hasn't ended, and the awaited task's end later resumes a frame that is
# gone. The first entry checks the tree, the second that the check finds each planted form (and
# none of the allowed ones) in cmake/tests/coawait/planted-awaits.txt (a text file, so no build
# or tree check takes it for code).
function(tavlo_check_coawait)
  find_program(TAVLO_PYTHON3 python3 REQUIRED)
  add_test(NAME CoAwait.NoneInsideAConditionalExpression
           COMMAND ${TAVLO_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/check-coawait.py ${PROJECT_SOURCE_DIR})
  add_test(NAME CoAwait.EachPlantedFormIsFound
           COMMAND ${TAVLO_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/check-coawait.py
                   ${PROJECT_SOURCE_DIR}/cmake/tests/coawait/planted-awaits.txt)
  set_tests_properties(CoAwait.EachPlantedFormIsFound PROPERTIES
    PASS_REGULAR_EXPRESSION "planted-awaits.txt:3:[^\n]*\nplanted-awaits.txt:4:[^\n]*\nplanted-awaits.txt:5:[^\n]*\nplanted-awaits.txt:6:[^\n]*\nplanted-awaits.txt:7:[^\n]*\nplanted-awaits.txt:8:[^\n]*\n6 co_await"
    FAIL_REGULAR_EXPRESSION "planted-awaits.txt:(9|1[0-9]|2[0-9]):")
endfunction()
