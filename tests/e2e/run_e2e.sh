#!/usr/bin/env bash
# Runs one headless client script against a fresh delvora-devserver on free loopback ports.
#   run_e2e.sh DEVSERVER CLIENT SCRIPT [SETUP]
# SETUP (optional) is a file of dev-server admin command lines run before the client starts, e.g.
#   create-account @EMAIL@ @NAME@ @PASSWORD@
# In SCRIPT and SETUP, @EMAIL@, @NAME@ and @PASSWORD@ become a fresh account's values and @RUN@ a
# unique word for this run; in SETUP, @OUT@ becomes the first line the previous command printed.
# After the client: every address it printed as "opened_url: …" must fetch as a page, and the
# checks of SCRIPT.checks (beside the script) must hold.
# With E2E_SERVICE_LATE=SECONDS the client starts while the dev server is down (nothing listens on
# its ports) and the server comes up that many seconds later; SETUP is not used then.
# A file beside SCRIPT named like it with ".server-log" in place of ".script" holds what the dev
# server's log must show once the client is done: one "COUNT TEXT" a line, meaning exactly COUNT
# lines of the log contain TEXT.
# E2E_CLIENT_SETTINGS holds more JSON members for the client's settings. E2E_CHECK names a file of
# admin command lines run after the client has passed; their output must equal the file
# E2E_CHECK.expected (both with the substitutions above).
set -euo pipefail
devserver=$1
client=$2
script=$3
setup=${4:-}
late=${E2E_SERVICE_LATE:-}

# shellcheck source=../../scripts/lib/devserver.sh
source "$(dirname "$0")/../../scripts/lib/devserver.sh"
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

run_id="r$$$(date +%s%N | tail -c 7)"
email="miner.${run_id}@example.com"
name="Miner${run_id}"
password="pick-${run_id}-Axe"
# "@INCLUDE FILE@" alone on a line is replaced by that file (beside the script).
expand_includes() {
    local dir
    dir=$(dirname "$1")
    while IFS= read -r line; do
        if [[ "$line" =~ ^@INCLUDE\ (.+)@$ ]]; then
            cat "$dir/${BASH_REMATCH[1]}"
        else
            printf '%s\n' "$line"
        fi
    done <"$1"
}
substitute() {
    expand_includes "$1" | sed -e "s/@EMAIL@/${email}/g" -e "s/@NAME@/${name}/g" -e "s/@PASSWORD@/${password}/g" \
        -e "s/@RUN@/${run_id}/g"
}

if [ -n "$late" ]; then
    # Two free ports from a first start (in a folder of its own), closed again once it stops.
    mkdir -p "$work/probe"
    start_devserver "$work/probe" "$devserver"
    stop_devserver
    mkdir -p "$work/data"
    write_client_settings "$work/settings.json" "$work/data"
    substitute "$script" >"$work/script"
    "$client" --headless --settings "$work/settings.json" --script "$work/script" &
    client_pid=$!
    sleep "$late"
    start_devserver "$work" "$devserver" --realtime-port "$realtime_port" --web-port "$web_port"
    status=0
    wait "$client_pid" || status=$?
    client_pid=
    if [ "$status" -ne 0 ]; then
        echo "--- dev server log"; tail -n 40 "$work/devserver.log"
    fi
    exit "$status"
fi

start_devserver "$work" "$devserver"

if [ -n "$setup" ]; then
    previous=
    while IFS= read -r line; do
        [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
        line=${line//@OUT@/$previous}
        # shellcheck disable=SC2086
        previous=$("$devserver" admin --db "$work/devserver.db" $line | head -n 1)
    done < <(substitute "$setup")
fi

mkdir -p "$work/data"
write_client_settings "$work/settings.json" "$work/data" "${E2E_CLIENT_SETTINGS:-}"

substitute "$script" >"$work/script"
status=0
"$client" --headless --settings "$work/settings.json" --script "$work/script" \
    | tee "$work/client.out" || status=$?
# Every page the game opened (the script prints opened_url) must be one the dev server serves.
if [ "$status" -eq 0 ]; then
    while IFS= read -r address; do
        if ! curl -sf -o /dev/null "$address"; then
            echo "the game opened $address, which does not answer with a page"
            status=1
        fi
    done < <(sed -n 's/^opened_url: //p' "$work/client.out")
fi
# SCRIPT.checks: admin command lines run after the client, "COMMAND ARGS... => TEXT", whose
# output must contain TEXT.
checks=${script%.script}.checks
if [ "$status" -eq 0 ] && [ -f "$checks" ]; then
    while IFS= read -r line; do
        [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
        command=${line%% => *}
        wanted=${line#* => }
        # shellcheck disable=SC2086
        answer=$("$devserver" admin --db "$work/devserver.db" $command 2>&1 || true)
        if [[ "$answer" != *"$wanted"* ]]; then
            echo "admin $command answered \"$answer\", expected it to contain \"$wanted\""
            status=1
        fi
    done < <(substitute "$checks")
fi
expectations=${script%.script}.server-log
if [ "$status" -eq 0 ] && [ -f "$expectations" ]; then
    while read -r count text; do
        [ -z "$count" ] || [ "${count:0:1}" = "#" ] && continue
        seen=$(grep -cF -- "$text" "$work/devserver.log" || true)
        if [ "$seen" -ne "$count" ]; then
            echo "the dev server log has $seen lines with \"$text\", expected $count"
            status=1
        fi
    done <"$expectations"
fi
if [ "$status" -eq 0 ] && [ -n "${E2E_CHECK:-}" ]; then
    : >"$work/check.out"
    while IFS= read -r line; do
        [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
        # shellcheck disable=SC2086
        "$devserver" admin --db "$work/devserver.db" $line >>"$work/check.out"
    done < <(substitute "$E2E_CHECK")
    if ! diff -u <(substitute "$E2E_CHECK.expected") "$work/check.out"; then
        echo "the dev server's records differ from $E2E_CHECK.expected"
        status=1
    fi
fi
if [ "$status" -ne 0 ]; then
    echo "--- dev server log"; tail -n 40 "$work/devserver.log"
fi
exit "$status"
