delvora_add_bench(delvora_bench_text_formats
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextFormatBench.cpp
    LIBS delvora_platform_text)
