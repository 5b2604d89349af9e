# Extracting a 200 MB archive (Zip and 7z) with the binding and ZipUtil against the 7z command.
add_executable(tenrik_bench_archive_measure ${CMAKE_CURRENT_LIST_DIR}/archive/measure.c)
add_executable(tenrik_bench_archive ${CMAKE_CURRENT_LIST_DIR}/archive/ArchiveBench.cpp)
target_link_libraries(tenrik_bench_archive PRIVATE tenrik_download tenrik_archive)
add_dependencies(tenrik_bench_archive tenrik_bench_archive_measure)
target_compile_definitions(tenrik_bench_archive PRIVATE
  TENRIK_BENCH_MEASURE="$<TARGET_FILE:tenrik_bench_archive_measure>")
