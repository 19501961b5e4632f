#!/usr/bin/env bash
# The top bar's link indicator the way a player meets a server that goes away: the game on the
# main screen, the dev server stopped (SIGTERM) and started again on the same ports and
# database, driven by link_indicator.script, which says when.
#   link_indicator.sh DEVSERVER CLIENT
set -euo pipefail
devserver=$1
client=$2
here=$(dirname "$0")

# shellcheck source=../../scripts/lib/devserver.sh
source "$here/../../scripts/lib/devserver.sh"
work=$(mktemp -d)
client_pid=
cleanup() {
    if [ -n "$client_pid" ]; then
        kill "$client_pid" 2>/dev/null || true
        wait "$client_pid" 2>/dev/null || true
    fi
    stop_devserver
    rm -rf "$work"
}
trap cleanup EXIT

run_id="l$$$(date +%s%N | tail -c 7)"
email="linked.${run_id}@example.com"
password="pick-${run_id}-Axe"
start_devserver "$work" "$devserver"
"$devserver" admin --db "$work/devserver.db" create-account "$email" "Linked${run_id}" \
    "$password" >/dev/null
"$devserver" admin --db "$work/devserver.db" grant-gems "$email" 777 >/dev/null
mkdir -p "$work/data"
write_client_settings "$work/settings.json" "$work/data"
while IFS= read -r line; do
    if [[ "$line" =~ ^@INCLUDE\ (.+)@$ ]]; then
        cat "$here/${BASH_REMATCH[1]}"
    else
        printf '%s\n' "$line"
    fi
done <"$here/link_indicator.script" |
    sed -e "s/@EMAIL@/${email}/g" -e "s/@PASSWORD@/${password}/g" >"$work/script"

# Line by line, so that the lines it prints are read as they come.
stdbuf -oL "$client" --headless --settings "$work/settings.json" --script "$work/script" \
    >"$work/client.out" 2>&1 &
client_pid=$!
# wait_for TEXT: until the client has printed TEXT (or has ended).
wait_for() {
    for _ in $(seq 1 600); do
        grep -qF "$1" "$work/client.out" && return 0
        kill -0 "$client_pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
status=0
if wait_for "Gems_Amount: "; then
    stop_devserver
    if wait_for "LinkIndicator: Reconnecting"; then
        start_devserver "$work" "$devserver" --realtime-port "$realtime_port" \
            --web-port "$web_port"
    fi
fi
wait "$client_pid" || status=$?
client_pid=
cat "$work/client.out"
if [ "$status" -ne 0 ]; then
    echo "--- dev server log"
    tail -n 40 "$work/devserver.log"
fi
exit "$status"
