# The game program: the SDL2 front end and the headless driver over the game.
pkg_check_modules(DELVORA_SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image SDL2_mixer)
delvora_library(delvora_app_frontend
    SOURCES
        frontend/ContrastMeter.cpp
        frontend/DrawList.cpp
        frontend/DrawnBoxes.cpp
        frontend/FontChain.cpp
        frontend/KeyboardRing.cpp
        frontend/SceneGeometry.cpp
        frontend/SceneRenderer.cpp
        frontend/MixerSound.cpp
        frontend/SdlClipboard.cpp
        frontend/TextFit.cpp
        frontend/TextLayout.cpp
        frontend/StaticLayer.cpp
        frontend/TextureAtlas.cpp
        frontend/TextureCache.cpp
        frontend/WindowApp.cpp
    LIBS
        delvora_app_headless
        delvora_platform_ads
        delvora_platform_engine
        delvora_platform_device
        delvora_platform_http
        PkgConfig::DELVORA_SDL2
        spdlog::spdlog)
add_executable(delvora
    main.cpp
    CommandLine.cpp
    PlatformServices.cpp)
target_link_libraries(delvora PRIVATE
    delvora_options
    delvora_app_frontend
    delvora_app_headless
    delvora_game_setup
    delvora_platform_settings
    delvora_platform_storage
    delvora_platform_device
    delvora_platform_http
    delvora_platform_ads
    delvora_platform_consent
    delvora_platform_attribution)
target_compile_definitions(delvora PRIVATE
    DELVORA_VERSION="${PROJECT_VERSION}"
    DELVORA_DATA_DIR="${DELVORA_DATA_DIR}")
