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
endfunction()

# tenrik_test(<target> DIR <folder> LIBS <libs>... [GUI] [WINE])
# One GoogleTest program per test folder. GUI tests get a QApplication on the offscreen
# platform from their main, the others a QCoreApplication. WINE tests require the Wine fixture
# (cmake/TenrikWindows.cmake).
function(tenrik_test target)
  cmake_parse_arguments(ARG "GUI;WINE" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  add_executable(${target} ${srcs})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE tenrik_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE tenrik_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tenrik_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    TENRIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TENRIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_WINE)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 ${TENRIK_WINE_TEST_PROPERTIES})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
