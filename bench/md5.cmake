# MD5 over a 1 GiB file against md5sum in the same run.
add_executable(tenrik_bench_md5 ${CMAKE_CURRENT_LIST_DIR}/md5/Md5Bench.cpp)
target_link_libraries(tenrik_bench_md5 PRIVATE tenrik_common)
tenrik_speed_up(core tenrik_bench_md5)
