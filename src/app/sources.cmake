# The headless driver is a library of its own so that its tests run without the front end.
delvora_library(delvora_app_headless
    SOURCES
        headless/Script.cpp
        headless/ControlRole.cpp
        headless/HeadlessDriver.cpp
        headless/DriverCommands.cpp
    LIBS
        delvora_platform_ads
        delvora_platform_engine
        delvora_platform_consent
        delvora_platform_attribution)
if(DELVORA_BUILD_APP)
    include(${CMAKE_CURRENT_SOURCE_DIR}/delvora.cmake)
endif()
