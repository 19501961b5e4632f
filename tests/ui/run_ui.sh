#!/usr/bin/env bash
# Runs the real game window under a virtual X display against a fresh delvora-devserver, lets a
# script drive it and save screenshots, then checks the screenshots loosely.
#   run_ui.sh DEVSERVER CLIENT CHECKER SCRIPT CHECKS OUT_DIR [SETUP.setup] [MEMBERS.settings]
# In SCRIPT, @EMAIL@ and @PASSWORD@ become a fresh account's values and @OUT@ the output folder;
# in SCRIPT and its input file, @NEW_EMAIL@ and @NEW_NAME@ are those of an account not yet made
# (for a registration).
# SETUP (optional) is a file of dev-server admin command lines run once the account exists, with
# @EMAIL@ replaced the same way. MEMBERS (optional) holds more JSON members for the client's
# settings, e.g. '"adverts": { "network_mode": "scripted" },'.
# CHECKS has one line per screenshot: FILE (relative to OUT_DIR) then the checker's checks.
# A file beside SCRIPT named like it with ".input" in place of ".script" holds real X input
# (keys, typing, the clipboard) played at the window alongside the script; see x_input.sh.
# Exits 77 (skipped) when there is no xvfb-run.
set -euo pipefail
devserver=$1
client=$2
checker=$3
script=$4
checks=$5
out=$6
setup=
members=
for extra in "${@:7}"; do
    case $extra in
        *.setup) setup=$extra ;;
        *.settings) members=$(cat "$extra") ;;
    esac
done

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed: skipping the window test"
    exit 77
fi

mkdir -p "$out"
# shellcheck source=../../scripts/lib/devserver.sh
source "$(dirname "$0")/../../scripts/lib/devserver.sh"
work=$(mktemp -d)
cleanup() {
    stop_devserver
    rm -rf "$work"
}
trap cleanup EXIT

run_id="u$$$(date +%s%N | tail -c 7)"
email="painter.${run_id}@example.com"
name="Painter${run_id}"
password="brush-${run_id}-Axe"
new_email="keys.${run_id}@example.com"
new_name="Keys${run_id}"

start_devserver "$work" "$devserver"

"$devserver" admin --db "$work/devserver.db" create-account "$email" "$name" "$password" >/dev/null
"$devserver" admin --db "$work/devserver.db" grant-gems "$email" 777 >/dev/null
if [ -n "$setup" ]; then
    while IFS= read -r line; do
        [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
        # shellcheck disable=SC2086
        "$devserver" admin --db "$work/devserver.db" ${line//@EMAIL@/$email} >/dev/null
    done <"$setup"
fi

mkdir -p "$work/data"
write_client_settings "$work/settings.json" "$work/data" "$members"

substitute() {
    sed -e "s|@EMAIL@|${email}|g" -e "s|@PASSWORD@|${password}|g" -e "s|@OUT@|${out}|g" \
        -e "s|@NEW_EMAIL@|${new_email}|g" -e "s|@NEW_NAME@|${new_name}|g" "$1"
}
substitute "$script" >"$work/script"
rm -f "$out"/*.png

input=${script%.script}.input
in_display=()
if [ -f "$input" ]; then
    for tool in xdotool xclip; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "$tool is not installed: skipping the window test"
            exit 77
        fi
    done
    substitute "$input" >"$work/input"
    in_display=(bash "$(dirname "$0")/x_input.sh" "$work/input" "$out")
fi

status=0
# Software rendering: a virtual display has no GPU.
SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1280x1024x24" "${in_display[@]}" \
    "$client" --settings "$work/settings.json" --script "$work/script" || status=$?
if [ "$status" -ne 0 ]; then
    echo "the client failed ($status)"
    echo "--- dev server log"; tail -n 40 "$work/devserver.log"
    exit 1
fi

while read -r file rest; do
    [ -z "$file" ] || [ "${file:0:1}" = "#" ] && continue
    # shellcheck disable=SC2086
    "$checker" "$out/$file" $rest || status=1
done <"$checks"
exit "$status"
