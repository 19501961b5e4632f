if(DELVORA_BUILD_APP)
    delvora_add_bench(delvora_bench_frontend
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrontendBench.cpp
        LIBS delvora_app_frontend)
    target_compile_definitions(delvora_bench_frontend PRIVATE
        DELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
