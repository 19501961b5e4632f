#!/usr/bin/env bash
# scripts/check-layers on a small sound tree, then on copies of it with one fault each: each copy
# must fail, naming the fault; the sound tree and the allowed includes must pass.
#   check_layers_test.sh PATH/TO/check-layers
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sound tree: one library per layer, each including what its layer may.
make_tree() {
    local root=$1
    mkdir -p "$root"/src/{platform/text,game/models} "$root"/devserver/realtime
    printf 'add_subdirectory(src)\nadd_subdirectory(devserver)\n' >"$root/CMakeLists.txt"
    printf 'add_subdirectory(platform/text)\nadd_subdirectory(game/models)\n' \
        >"$root/src/CMakeLists.txt"
    printf 'add_library(t Format.cpp)\n' >"$root/src/platform/text/CMakeLists.txt"
    printf '#include "platform/text/Format.h"\n#include "Format.h"\n#include <string>\n' \
        >"$root/src/platform/text/Format.cpp"
    touch "$root/src/platform/text/Format.h"
    printf 'add_library(m Data.cpp)\n' >"$root/src/game/models/CMakeLists.txt"
    printf '#include "game/models/Data.h"\n#include "platform/text/Format.h"\n' \
        >"$root/src/game/models/Data.cpp"
    # Headers of the game's inner folders (a header needs no CMake list), each including what
    # its folder may.
    mkdir -p "$root"/src/game/{networking,screenkit,ads,screens/title,screens/main}
    printf '#include "game/models/Data.h"\n' >"$root/src/game/networking/Link.h"
    printf '#include "game/models/Data.h"\n' >"$root/src/game/screenkit/SceneObjects.h"
    printf '#include "game/networking/Link.h"\n#include "game/screenkit/SceneObjects.h"\n' \
        >"$root/src/game/ads/Ads.h"
    printf '#include "game/screenkit/SceneObjects.h"\n#include "game/ads/Ads.h"\n' \
        >"$root/src/game/screens/title/Title.h"
    printf '#include "game/ads/Ads.h"\n#include "game/screens/title/Title.h"\n' \
        >"$root/src/game/screens/main/Main.h"
    printf 'add_library(d realtime/Session.cpp)\n' >"$root/devserver/CMakeLists.txt"
    printf '#include "devserver/realtime/Session.h"\n#include "platform/realtime/MessageReader.h"\n#include "platform/time/Clock.h"\n' \
        >"$root/devserver/realtime/Session.cpp"
}

failures=0
# expect_fault NAME EXPECTED-MESSAGE EDIT...: the edit (a shell command run in a fresh tree) must
# make the check fail with a message containing EXPECTED-MESSAGE.
expect_fault() {
    local name=$1 expected=$2 tree="$work/$1" output
    shift 2
    make_tree "$tree"
    (cd "$tree" && eval "$*")
    if output=$(bash "$check" "$tree" 2>&1); then
        echo "FAIL $name: the check passed the tree"
        failures=$((failures + 1))
    elif [[ $output != *"$expected"* ]]; then
        echo "FAIL $name: expected a message with '$expected', got:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

make_tree "$work/sound"
if output=$(bash "$check" "$work/sound" 2>&1); then
    echo "ok   sound tree passes"
else
    echo "FAIL sound tree: $output"
    failures=$((failures + 1))
fi

expect_fault platform_includes_game \
    'src/platform/text/Format.cpp:4: src/platform/ may not include "game/models/Data.h"' \
    "echo '#include \"game/models/Data.h\"' >>src/platform/text/Format.cpp"
expect_fault platform_includes_app_with_angles \
    'may not include "app/Main.h"' \
    "echo '#include <app/Main.h>' >>src/platform/text/Format.h"
expect_fault game_includes_app \
    'src/game/ may not include "app/frontend/WindowApp.h"' \
    "echo '#  include \"app/frontend/WindowApp.h\"' >>src/game/models/Data.cpp"
expect_fault game_includes_devserver \
    'src/game/ may not include "devserver/realtime/Session.h"' \
    "echo '#include \"devserver/realtime/Session.h\"' >>src/game/models/Data.cpp"
expect_fault devserver_includes_the_client \
    'devserver/ may not include "platform/realtime/RealtimeClient.h"' \
    "echo '#include \"platform/realtime/RealtimeClient.h\"' >>devserver/realtime/Session.cpp"
expect_fault devserver_includes_the_game \
    'devserver/ may not include "game/networking/Tags.h"' \
    "echo '#include \"game/networking/Tags.h\"' >>devserver/realtime/Session.cpp"
expect_fault models_include_networking \
    'src/game/models/Data.cpp:3: src/game/models/ may not include "game/networking/Link.h"' \
    "echo '#include \"game/networking/Link.h\"' >>src/game/models/Data.cpp"
expect_fault networking_includes_a_screen \
    'src/game/networking/ may not include "game/screenkit/SceneObjects.h"' \
    "echo '#include \"game/screenkit/SceneObjects.h\"' >>src/game/networking/Link.h"
expect_fault ads_include_the_main_screen \
    'src/game/ads/ may not include "game/screens/main/Main.h"' \
    "echo '#include \"game/screens/main/Main.h\"' >>src/game/ads/Ads.h"
expect_fault ads_include_a_screen_folder \
    'src/game/ads/ may not include "game/screens/Shared.h"' \
    "echo '#include \"game/screens/Shared.h\"' >>src/game/ads/Ads.h"
expect_fault screenkit_includes_a_screen \
    'src/game/screenkit/ may not include "game/screens/title/Title.h"' \
    "echo '#include \"game/screens/title/Title.h\"' >>src/game/screenkit/SceneObjects.h"
expect_fault ads_include_the_title_screen \
    'src/game/ads/ may not include "game/screens/title/Title.h"' \
    "echo '#include \"game/screens/title/Title.h\"' >>src/game/ads/Ads.h"
expect_fault title_includes_the_main_screen \
    'src/game/screens/title/ may not include "game/screens/main/Main.h"' \
    "echo '#include \"game/screens/main/Main.h\"' >>src/game/screens/title/Title.h"
expect_fault include_climbs_out \
    'include "../../game/models/Data.h" climbs out of its folder' \
    "echo '#include \"../../game/models/Data.h\"' >>src/platform/text/Format.cpp"
expect_fault folder_not_added \
    'src/game/ads/CMakeLists.txt is not reached by the build: add add_subdirectory(game/ads) to src/CMakeLists.txt' \
    "mkdir -p src/game/ads && echo 'add_library(a Ads.cpp)' >src/game/ads/CMakeLists.txt && touch src/game/ads/Ads.cpp"
expect_fault source_not_listed \
    'src/game/models/Player.cpp is in no CMake list' \
    "touch src/game/models/Player.cpp"

[ "$failures" -eq 0 ]
