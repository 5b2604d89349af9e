# Quitting the program at four moments (settled, waiting on a silent service or picture host,
# during the tidy of a large library) against a bare Qt window quitting on the same request.
if(TARGET tenrik_test_support)
  add_executable(tenrik_bench_quit ${CMAKE_CURRENT_LIST_DIR}/quit/QuitBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup/StartedProgram.cpp ${PROJECT_SOURCE_DIR}/tests/shell/startup/ProgramRun.cpp)
  target_include_directories(tenrik_bench_quit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/startup
    ${PROJECT_SOURCE_DIR}/tests/shell/startup)
  target_link_libraries(tenrik_bench_quit PRIVATE tenrik_db tenrik_test_support Qt6::Network)
  add_dependencies(tenrik_bench_quit tenrik tenrik_bare_window tenrik_theme_night tenrik_theme_dark)
  target_compile_definitions(tenrik_bench_quit PRIVATE TENRIK_PROGRAM="$<TARGET_FILE:tenrik>"
    TENRIK_BARE_WINDOW="$<TARGET_FILE:tenrik_bare_window>")
endif()
