delvora_add_bench(recycling_list_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecyclingListBench.cpp
    LIBS delvora_platform_engine)
