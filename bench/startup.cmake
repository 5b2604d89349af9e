# Cold start to the first painted main window under Xvfb, with 10,000 and 100,000 games in the
# library, against a bare Qt window program started the same way.
if(TARGET tenrik_test_support)
  add_executable(tenrik_bare_window ${CMAKE_CURRENT_LIST_DIR}/startup/BareWindow.cpp)
  target_link_libraries(tenrik_bare_window PRIVATE Qt6::Widgets)
  add_executable(tenrik_bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup/StartupBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup/StartedProgram.cpp ${PROJECT_SOURCE_DIR}/tests/shell/startup/ProgramRun.cpp)
  target_include_directories(tenrik_bench_startup PRIVATE ${PROJECT_SOURCE_DIR}/tests/shell/startup)
  target_link_libraries(tenrik_bench_startup PRIVATE tenrik_db tenrik_test_support Qt6::Network)
  add_dependencies(tenrik_bench_startup tenrik tenrik_bare_window tenrik_theme_night tenrik_theme_dark)
  target_compile_definitions(tenrik_bench_startup PRIVATE TENRIK_PROGRAM="$<TARGET_FILE:tenrik>"
    TENRIK_BARE_WINDOW="$<TARGET_FILE:tenrik_bare_window>")
endif()
