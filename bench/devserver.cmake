if(TARGET delvora_devserver_core)
    delvora_add_bench(devserver_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/devserver_bench.cpp
        LIBS delvora_devserver_core)
endif()
if(TARGET delvora_devserver_web)
    delvora_add_bench(web_service_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_service_bench.cpp
        LIBS delvora_devserver_web)
endif()
