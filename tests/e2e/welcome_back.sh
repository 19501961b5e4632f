#!/usr/bin/env bash
# The welcome-back panel the way a player meets it: a first session on this device (a goblin
# bought), then the gems grow on the server (a grant, standing in for a long time away) and the
# next session on the same device, with the preferences the first one kept, shows the panel.
#   welcome_back.sh DEVSERVER CLIENT
set -euo pipefail
devserver=$1
client=$2
here=$(dirname "$0")

# shellcheck source=../../scripts/lib/devserver.sh
source "$here/../../scripts/lib/devserver.sh"
work=$(mktemp -d)
cleanup() {
    stop_devserver
    rm -rf "$work"
}
trap cleanup EXIT

run_id="w$$$(date +%s%N | tail -c 7)"
email="returning.${run_id}@example.com"
password="pick-${run_id}-Axe"
start_devserver "$work" "$devserver"
admin() { "$devserver" admin --db "$work/devserver.db" "$@" >/dev/null; }
admin create-account "$email" "Returning${run_id}" "$password"
admin grant-gems "$email" 25
mkdir -p "$work/data"
write_client_settings "$work/settings.json" "$work/data"

play() {  # play SCRIPT: one session of the game, headless, on this device's data folder
    while IFS= read -r line; do
        if [[ "$line" =~ ^@INCLUDE\ (.+)@$ ]]; then
            cat "$here/${BASH_REMATCH[1]}"
        else
            printf '%s\n' "$line"
        fi
    done <"$here/$1" | sed -e "s/@EMAIL@/${email}/g" -e "s/@PASSWORD@/${password}/g" \
        >"$work/script"
    "$client" --headless --settings "$work/settings.json" --script "$work/script"
}

status=0
play welcome_back_first.script || status=$?
if [ "$status" -eq 0 ]; then
    grep -q '"welcome_back_count_' "$work/data"/*.json || {
        echo "the first session kept no count in the preferences"
        status=1
    }
fi
if [ "$status" -eq 0 ]; then
    admin grant-gems "$email" 5000
    play welcome_back_again.script || status=$?
fi
if [ "$status" -ne 0 ]; then
    echo "--- dev server log"
    tail -n 40 "$work/devserver.log"
fi
exit "$status"
