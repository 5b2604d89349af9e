# The download engine against curl (1 GiB from a mirror on 127.0.0.1) and its MD5 skip against
# md5sum.
# The mirror and the engine's child program are the tests': built with the tests only.
if(NOT TARGET tenrik_test_support)
  return()
endif()
add_executable(tenrik_bench_download ${CMAKE_CURRENT_LIST_DIR}/download/DownloadBench.cpp)
target_link_libraries(tenrik_bench_download PRIVATE tenrik_common tenrik_test_support)
tenrik_speed_up(test tenrik_bench_download)
add_dependencies(tenrik_bench_download tenrik_measure tenrik_download_child)
target_compile_definitions(tenrik_bench_download PRIVATE TENRIK_BENCH_MEASURE="$<TARGET_FILE:tenrik_measure>"
  TENRIK_DOWNLOAD_CHILD="$<TARGET_FILE:tenrik_download_child>")
