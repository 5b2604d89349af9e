# Library database: getInstalledGames and queryPage over 100,000 rows against plain SQLite C API
# code doing the same reads.
add_executable(tenrik_bench_db ${CMAKE_CURRENT_LIST_DIR}/DbBench.cpp)
target_link_libraries(tenrik_bench_db PRIVATE tenrik_db)
tenrik_speed_up(core tenrik_bench_db)
