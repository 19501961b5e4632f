# The dev server: a core library (storage, realtime protocol, admin commands) that the tests link,
# the delvora-devserver program, and the delvora-bots load tool.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DELVORA_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(DELVORA_SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(DELVORA_PQ REQUIRED IMPORTED_TARGET GLOBAL libpq)

delvora_library(delvora_devserver_storage
    SOURCES
        storage/Accounts.cpp
        storage/Checkpointer.cpp
        storage/Database.cpp
        storage/GroupCommit.cpp
        storage/Migrations.cpp
        storage/Passwords.cpp
        storage/PostgresConnection.cpp
        storage/ServerSettings.cpp
        storage/SqliteConnection.cpp
    LIBS PkgConfig::DELVORA_SQLITE PkgConfig::DELVORA_PQ PkgConfig::DELVORA_SODIUM spdlog::spdlog delvora_platform_time)
target_include_directories(delvora_devserver_storage PUBLIC ${PROJECT_SOURCE_DIR})

delvora_library(delvora_devserver_core
    SOURCES
        proxy/ProxyHeader.cpp
        proxy/TrustedProxies.cpp
        realtime/Boards.cpp
        realtime/Dispatcher.cpp
        realtime/Economy.cpp
        realtime/GameService.cpp
        realtime/Messages.cpp
        realtime/OutFrame.cpp
        realtime/PlayerStates.cpp
        realtime/PlayerStore.cpp
        realtime/Production.cpp
        realtime/SeasonStore.cpp
        realtime/Server.cpp
        realtime/Session.cpp
        realtime/StoredBoards.cpp
    LIBS delvora_devserver_storage delvora_platform_realtime_codec delvora_asio Threads::Threads)

delvora_library(delvora_devserver_admin
    SOURCES admin/AdminCommands.cpp admin/AdminHelpers.cpp
    LIBS delvora_devserver_core)

option(DELVORA_DEVSERVER_WITH_WEB "Build the web-service half into the dev server" ON)
if(DELVORA_DEVSERVER_WITH_WEB)
    add_subdirectory(web)
endif()

add_executable(delvora-devserver main.cpp)
target_link_libraries(delvora-devserver PRIVATE delvora_devserver_admin delvora_devserver_core)
if(TARGET delvora_devserver_web)
    target_link_libraries(delvora-devserver PRIVATE delvora_devserver_web)
    target_compile_definitions(delvora-devserver PRIVATE DELVORA_DEVSERVER_HAS_WEB)
endif()

# The load tool's bots, which the tests drive too.
delvora_library(delvora_devserver_bots
    SOURCES bots/BotClient.cpp bots/BotConnection.cpp bots/Outcomes.cpp bots/TapLedger.cpp
    LIBS delvora_devserver_core)

add_executable(delvora-bots bots/Bots.cpp bots/Floods.cpp bots/HostileCrowd.cpp
    bots/PortConnections.cpp)
target_link_libraries(delvora-bots PRIVATE delvora_devserver_bots)

# The load tool's anchor: a bare server of the same framing that answers every frame at once.
add_executable(delvora-bare-server bots/BareServer.cpp)
target_link_libraries(delvora-bare-server PRIVATE delvora_devserver_core)
