# The library page: rebuilding the grid with 1,000 and 10,000 installed games (tiles made as they
# come into view) against making every tile at once, and the folder scan and import of 10,000
# ROM files in 100 game folders off the GUI thread against the same work on the GUI thread,
# with the longest stall of the event loop.
if(TARGET tenrik_test_support)
  add_executable(tenrik_bench_pages ${CMAKE_CURRENT_LIST_DIR}/pages/PagesBench.cpp)
  target_link_libraries(tenrik_bench_pages PRIVATE tenrik_ui tenrik_test_support Qt6::Widgets)
  target_include_directories(tenrik_bench_pages PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  add_dependencies(tenrik_bench_pages tenrik_measure tenrik_theme_night)
  target_compile_definitions(tenrik_bench_pages PRIVATE TENRIK_BENCH_MEASURE="$<TARGET_FILE:tenrik_measure>"
    TENRIK_THEME_FILE="$<TARGET_FILE_DIR:tenrik_measure>/theme/tk_night.rcc")
endif()
