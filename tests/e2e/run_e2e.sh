#!/usr/bin/env bash
# Runs one headless client script against a fresh delvora-devserver on free loopback ports.
#   run_e2e.sh DEVSERVER CLIENT SCRIPT [SETUP]
# SETUP (optional) is a file of dev-server admin command lines run before the client starts, e.g.
#   create-account @EMAIL@ @NAME@ @PASSWORD@
# In SCRIPT and SETUP, @EMAIL@, @NAME@ and @PASSWORD@ become a fresh account's values and @RUN@ a
# unique word for this run.
set -euo pipefail
devserver=$1
client=$2
script=$3
setup=${4:-}

work=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill -TERM "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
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

"$devserver" --db "$work/dev.db" --bind 127.0.0.1 --realtime-port 0 --web-port 0 \
    >"$work/server.out" 2>"$work/server.err" &
server_pid=$!

ports=
for _ in $(seq 1 200); do
    ports=$(grep -m1 '^delvora-devserver listening' "$work/server.out" || true)
    [ -n "$ports" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "the dev server did not start:"; cat "$work/server.err"; exit 1
    fi
    sleep 0.05
done
if [ -z "$ports" ]; then
    echo "the dev server did not report its ports"; cat "$work/server.err"; exit 1
fi
realtime_port=$(sed -n 's/.*realtime=\([0-9]*\).*/\1/p' <<<"$ports")
web_port=$(sed -n 's/.*web=\([0-9]*\).*/\1/p' <<<"$ports")

if [ -n "$setup" ]; then
    while IFS= read -r line; do
        [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
        # shellcheck disable=SC2086
        "$devserver" admin --db "$work/dev.db" $line >/dev/null
    done < <(substitute "$setup")
fi

mkdir -p "$work/data"
cat >"$work/settings.json" <<JSON
{
    "realtime": { "host": "127.0.0.1", "port": ${realtime_port} },
    "web": { "base_url": "http://127.0.0.1:${web_port}/" },
    "log_level": "warn",
    "data_dir": "$work/data"
}
JSON

substitute "$script" >"$work/script"
status=0
"$client" --headless --settings "$work/settings.json" --script "$work/script" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- dev server log"; tail -n 40 "$work/server.err"
fi
exit "$status"
