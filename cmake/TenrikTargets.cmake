# CMake 3.25's moc/uic step does not rerun when a configure adds a source to a globbed target,
# so a new form or Q_OBJECT header in an existing build folder would miss its generated file.
# When the target's source list changed, the step's stamp is removed and the step runs again.
function(tenrik_autogen_follows_sources target srcs)
  string(SHA1 hash "${srcs}")
  set(record ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_sources.sha1)
  set(previous "")
  if(EXISTS ${record})
    file(READ ${record} previous)
  endif()
  if(NOT previous STREQUAL hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${record} ${hash})
  endif()
endfunction()

# tenrik_library(<target> DIR <folder> [LIBS <link targets>...])
# One static library per subsystem folder; its sources are the folder's own files, so adding a
# class never means editing a shared list.
function(tenrik_library target)
  cmake_parse_arguments(ARG "RECURSE" "DIR" "LIBS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.ui)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.ui)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  tenrik_autogen_follows_sources(${target} "${srcs}")
endfunction()

# tenrik_test(<target> DIR <folder> LIBS <libs>... [GUI] [X11] [WINE])
# One GoogleTest program per test folder. GUI tests get a QApplication on the offscreen
# platform from their main, X11 tests one on an X server of their own with a notification
# area, the others a QCoreApplication. WINE tests require the Wine fixture
# (cmake/TenrikWindows.cmake).
function(tenrik_test target)
  cmake_parse_arguments(ARG "GUI;X11;WINE" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  add_executable(${target} ${srcs})
  if(ARG_X11)
    target_link_libraries(${target} PRIVATE tenrik_test_main_x11)
    add_dependencies(${target} tenrik_test_trayhost)
  elseif(ARG_GUI)
    target_link_libraries(${target} PRIVATE tenrik_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE tenrik_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tenrik_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    TENRIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TENRIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Each test is labelled with its program, so a script can run some suites only (test-tsan.sh).
  if(ARG_WINE)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 LABELS ${target} ${TENRIK_WINE_TEST_PROPERTIES})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${target})
  endif()
  tenrik_autogen_follows_sources(${target} "${srcs}")
endfunction()

# tenrik_build_time_tool(<target>)
# A program the build runs (svg2png renders pictures while building) is built without the
# sanitizers: what it does is no part of what the suites test, and a sanitizer's finding inside
# a library that is not instrumented (Qt's GUI under ThreadSanitizer) would stop the build.
function(tenrik_build_time_tool target)
  foreach(kind COMPILE LINK)
    get_target_property(options ${target} ${kind}_OPTIONS)
    if(options AND TENRIK_SANITIZER_${kind}_OPTIONS)
      list(REMOVE_ITEM options ${TENRIK_SANITIZER_${kind}_OPTIONS})
      set_target_properties(${target} PROPERTIES ${kind}_OPTIONS "${options}")
    endif()
  endforeach()
endfunction()
