# Extracting and compressing a large archive and archives of many small files with the binding
# and ZipUtil against the 7z command and unzip.
add_executable(tenrik_bench_archive ${CMAKE_CURRENT_LIST_DIR}/archive/ArchiveBench.cpp)
target_link_libraries(tenrik_bench_archive PRIVATE tenrik_download tenrik_archive)
tenrik_speed_up(web tenrik_bench_archive)
add_dependencies(tenrik_bench_archive tenrik_measure)
target_compile_definitions(tenrik_bench_archive PRIVATE TENRIK_BENCH_MEASURE="$<TARGET_FILE:tenrik_measure>")
