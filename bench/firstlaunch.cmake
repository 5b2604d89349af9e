# The first launch on a fresh home with and without the Wine prefix prepared in the background,
# against the warm launch of the same run: the whole program under its own X server.
if(TARGET tenrik_e2e_driver)
  add_executable(tenrik_bench_firstlaunch ${CMAKE_CURRENT_LIST_DIR}/firstlaunch/FirstLaunchBench.cpp)
  target_link_libraries(tenrik_bench_firstlaunch PRIVATE tenrik_e2e_driver)
  target_compile_options(tenrik_bench_firstlaunch PRIVATE -Wall -Wextra)
  add_dependencies(tenrik_bench_firstlaunch tenrik tenrik-demo-service tenrik_test_trayhost tenrik_theme_night
                   tenrik_theme_dark)
endif()
