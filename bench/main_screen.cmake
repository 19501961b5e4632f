delvora_add_bench(delvora_bench_main_screen
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainScreenBench.cpp
    LIBS delvora_game_screens_main delvora_game_ads)
target_compile_definitions(delvora_bench_main_screen PRIVATE DELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
