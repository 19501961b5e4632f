delvora_add_bench(realtime_codec_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime_codec_bench.cpp
    LIBS delvora_platform_realtime_codec)
