# Every list a reply of the service fills (featured page and banners, browse page, suggestions,
# game details, emulator and module rows): the longest stall of the event loop with a reply
# gone wrong against the same page with a sound reply, in one run.
if(TARGET tenrik_test_support)
  add_executable(tenrik_bench_replies ${CMAKE_CURRENT_LIST_DIR}/replies/RepliesBench.cpp)
  target_link_libraries(tenrik_bench_replies PRIVATE tenrik_shell tenrik_test_support Qt6::Widgets)
  target_include_directories(tenrik_bench_replies PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  add_dependencies(tenrik_bench_replies tenrik_measure tenrik_theme_night)
  target_compile_definitions(tenrik_bench_replies PRIVATE
    TENRIK_THEME_FILE="$<TARGET_FILE_DIR:tenrik_measure>/theme/tk_night.rcc")
endif()
