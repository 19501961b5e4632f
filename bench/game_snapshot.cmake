delvora_add_bench(game_snapshot_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_snapshot_bench.cpp
    LIBS delvora_game_networking)
