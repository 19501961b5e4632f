#!/usr/bin/env bash
# A flood of realtime connections never starves the web port: the realtime server takes at most
# three quarters of the process's descriptors, refuses the rest at once, and the web service
# still answers while the flood holds its connections.
#   realtime_flood.sh DEVSERVER LIBDIR
set -euo pipefail
devserver=$1
source "$2/devserver.sh"
state=$(mktemp -d)
trap 'stop_devserver; rm -rf "$state"' EXIT

cat >"$state/limited" <<LIMITED
#!/usr/bin/env bash
ulimit -n 160
exec "$devserver" "\$@"
LIMITED
chmod +x "$state/limited"
start_devserver "$state" "$state/limited"
# One address may hold them all: only the share of the descriptors limits the flood.
"$devserver" admin --db "$state/devserver.db" set-setting max_connections_per_address 100000 >/dev/null
sleep 1.5  # the server reads its settings once a second

web_get() {  # web_get PATH: the status line of a GET on a connection of its own
    local fd
    exec {fd}<>"/dev/tcp/127.0.0.1/$web_port"
    printf 'GET /%s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$1" >&"$fd"
    timeout 5 head -n 1 <&"$fd" | tr -d '\r' || true
    exec {fd}>&-
}

[ "$(web_get zelra_rankings.php)" = "HTTP/1.1 200 OK" ] || { echo "no web answer before"; exit 1; }

fds=()
for _ in $(seq 1 300); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$realtime_port"
    fds+=("$fd")
done
sleep 1
grep -q 'realtime: refused a connection' "$state/devserver.log" ||
    { echo "the flood never reached the realtime cap"; cat "$state/devserver.log"; exit 1; }
kill -0 "$devserver_pid"
for page in zelra_rankings.php pages/guide.html; do
    status=$(web_get "$page")
    [ "$status" = "HTTP/1.1 200 OK" ] ||
        { echo "the web port did not answer $page during the flood: '$status'"; exit 1; }
done
echo "the web port answers during a flood of ${#fds[@]} realtime connections"
for fd in "${fds[@]}"; do
    exec {fd}>&-
done
