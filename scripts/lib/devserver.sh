# Shared by scripts/run and the e2e and ui tests: start delvora-devserver on free loopback ports,
# learn its ports, write a client settings file for it, and stop it. Source this file; it sets
#   devserver_pid, realtime_port, web_port
# and leaves the server's stdout in $1/devserver.out and its log in $1/devserver.log.

# start_devserver STATE_DIR DEVSERVER [EXTRA ARGS...]
start_devserver() {
    local state=$1 binary=$2
    shift 2
    "$binary" --db "$state/devserver.db" --bind 127.0.0.1 --realtime-port 0 --web-port 0 "$@" \
        >"$state/devserver.out" 2>"$state/devserver.log" &
    devserver_pid=$!
    local ports=
    for _ in $(seq 1 400); do
        ports=$(grep -m1 '^delvora-devserver listening' "$state/devserver.out" || true)
        [ -n "$ports" ] && break
        if ! kill -0 "$devserver_pid" 2>/dev/null; then
            echo "the dev server did not start:"
            cat "$state/devserver.log"
            devserver_pid=
            return 1
        fi
        sleep 0.05
    done
    if [ -z "$ports" ]; then
        echo "the dev server did not report its ports"
        cat "$state/devserver.log"
        return 1
    fi
    realtime_port=$(sed -n 's/.*realtime=\([0-9]*\).*/\1/p' <<<"$ports")
    web_port=$(sed -n 's/.*web=\([0-9]*\).*/\1/p' <<<"$ports")
}

# stop_devserver: SIGTERM, then wait, so the database is closed cleanly.
stop_devserver() {
    if [ -n "${devserver_pid:-}" ]; then
        kill -TERM "$devserver_pid" 2>/dev/null || true
        wait "$devserver_pid" 2>/dev/null || true
        devserver_pid=
    fi
}

# write_client_settings FILE DATA_DIR [MEMBERS]: the client's settings for the running dev server,
# its outward pages among them; MEMBERS are more JSON members for the top level, e.g.
# '"adverts": { "network_mode": "scripted" },'.
write_client_settings() {
    cat >"$1" <<JSON
{
    ${3:-}
    "realtime": { "host": "127.0.0.1", "port": ${realtime_port} },
    "web": { "base_url": "http://127.0.0.1:${web_port}/" },
    "pages": {
        "store": "http://127.0.0.1:${web_port}/pages/store.html",
        "terms": "http://127.0.0.1:${web_port}/pages/terms.html",
        "password_reset": "http://127.0.0.1:${web_port}/pages/password_reset.html",
        "guide": "http://127.0.0.1:${web_port}/pages/guide.html",
        "telegram": "http://127.0.0.1:${web_port}/pages/telegram.html",
        "discord": "http://127.0.0.1:${web_port}/pages/discord.html",
        "twitter": "http://127.0.0.1:${web_port}/pages/twitter.html",
        "maker_website": "http://127.0.0.1:${web_port}/pages/maker.html",
        "web_wallet": "http://127.0.0.1:${web_port}/pages/wallet.html",
        "nft_collection": "http://127.0.0.1:${web_port}/pages/nft_collection.html",
        "nft_collection_short": "http://127.0.0.1:${web_port}/pages/nft_collection.html",
        "brenlow_guide": "http://127.0.0.1:${web_port}/pages/brenlow_guide.html",
        "brenlow_website": "http://127.0.0.1:${web_port}/pages/brenlow.html"
    },
    "log_level": "warn",
    "data_dir": "$2"
}
JSON
}
