# The small program the benches start every measured command from (wall time, peak memory,
# processor time); named apart from tenrik_bench_* so the bench script does not run it.
add_executable(tenrik_measure ${CMAKE_CURRENT_LIST_DIR}/measure.c)
