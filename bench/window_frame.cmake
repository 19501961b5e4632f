if(DELVORA_BUILD_APP)
    delvora_add_bench(delvora_bench_window_frame
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowFrameBench.cpp
        LIBS delvora_app_frontend delvora_game_screens_main delvora_game_ads)
    target_compile_definitions(delvora_bench_window_frame PRIVATE
        DELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
