#!/usr/bin/env bash
# The dev server out of file descriptors: it keeps running, does not spin on accept, logs the
# failure once a second at most, and accepts again once descriptors are free.
#   descriptor_exhaustion.sh DEVSERVER LIBDIR
set -euo pipefail
devserver=$1
source "$2/devserver.sh"
state=$(mktemp -d)
trap 'stop_devserver; rm -rf "$state"' EXIT

# Room for the database, the listeners and a handful of connections, no more (a hard limit: the
# server raises its soft limit to the hard one).
cat >"$state/limited" <<LIMITED
#!/usr/bin/env bash
ulimit -n 48
exec "$devserver" "\$@"
LIMITED
chmod +x "$state/limited"
start_devserver "$state" "$state/limited"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$devserver_pid/stat"; }

# Far more connections than the server can take; they wait in its listen backlog.
fds=()
for _ in $(seq 1 100); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$realtime_port"
    fds+=("$fd")
done
before=$(cpu_ticks)
started=$SECONDS
sleep 3
used=$(( $(cpu_ticks) - before ))
elapsed=$(( SECONDS - started ))
failures=$(grep -c 'accept failed' "$state/devserver.log" || true)
echo "accept failures logged: $failures in ${elapsed}s; server CPU ticks: $used"
kill -0 "$devserver_pid"
[ "$failures" -ge 1 ] || { echo "the exhaustion was not logged"; exit 1; }
[ "$failures" -le $(( elapsed + 2 )) ] || { echo "more than one line a second"; exit 1; }
# A spinning accept loop would burn a whole core: 100 ticks a second.
[ "$used" -lt $(( 30 * (elapsed + 1) )) ] || { echo "the server spins on accept"; exit 1; }

# Descriptors free again: a new connection gets its handshake (9 bytes).
for fd in "${fds[@]}"; do
    exec {fd}>&-
done
for _ in $(seq 1 100); do
    if exec {probe}<>"/dev/tcp/127.0.0.1/$realtime_port" 2>/dev/null &&
        timeout 2 head -c 9 <&"$probe" | od -An -tx1 | grep -q '00 00 00 05 80'; then
        echo "accepting again"
        exit 0
    fi
    sleep 0.1
done
echo "the server does not accept again"
exit 1
