#!/usr/bin/env bash
# A password reset the way a player meets it: the game asks for the mail and opens the website's
# reset page, where a headless Chromium sized as a phone asks for the mail again; the newest link
# from the dev server's outbox opens in the browser, where the new password is typed and saved;
# the game then logs in with it.
#   reset_password_in_browser.sh DEVSERVER CLIENT OUT_DIR
# The browser's screenshots of each page are left in OUT_DIR. Exits 77 (skipped) when Chromium is
# not installed.
set -euo pipefail
devserver=$1
client=$2
out=$3
here=$(dirname "$0")

if ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1; then
    echo "Chromium is not installed (scripts/bootstrap installs Debian's chromium package):" \
        "skipping the reset page's browser test"
    exit 77
fi

# shellcheck source=../../scripts/lib/devserver.sh
source "$here/../../scripts/lib/devserver.sh"
work=$(mktemp -d)
cleanup() {
    stop_devserver
    rm -rf "$work"
}
trap cleanup EXIT

run_id="b$$$(date +%s%N | tail -c 7)"
email="forgetful.${run_id}@example.com"
name="Forgetful${run_id}"
old_password="old-${run_id}-Axe"
new_password="new-${run_id}-Pick"

start_devserver "$work" "$devserver"
"$devserver" admin --db "$work/devserver.db" create-account "$email" "$name" "$old_password" \
    >/dev/null
mkdir -p "$work/data" "$out"
rm -f "$out"/*.png
write_client_settings "$work/settings.json" "$work/data"

play() {  # play SCRIPT: the game, headless, through one script of this folder
    sed -e "s/@EMAIL@/${email}/g" -e "s/@PASSWORD@/${old_password}/g" \
        -e "s/@NEW_PASSWORD@/${new_password}/g" "$here/$1" >"$work/script"
    "$client" --headless --settings "$work/settings.json" --script "$work/script"
}

status=0
play reset_password_request.script | tee "$work/request.out" || status=$?
request_page=$(sed -n 's/^opened_url: //p' "$work/request.out" | tail -n 1)
if [ "$status" -eq 0 ]; then
    python3 -B "$here/browser/reset_password_page.py" request "$request_page" "$email" "$out" ||
        status=$?
fi
link=
if [ "$status" -eq 0 ]; then
    link=$("$devserver" admin --db "$work/devserver.db" outbox "$email" |
        grep -o 'http://[^ ]*/reset_password?token=[0-9a-f]*' | tail -n 1 || true)
    if [ -z "$link" ]; then
        echo "the outbox holds no reset link for $email"
        status=1
    fi
fi
if [ "$status" -eq 0 ]; then
    python3 -B "$here/browser/reset_password_page.py" link "$link" "$new_password" "$out" ||
        status=$?
fi
if [ "$status" -eq 0 ]; then
    play reset_password_login.script || status=$?
fi
if [ "$status" -ne 0 ]; then
    echo "--- dev server log"; tail -n 40 "$work/devserver.log"
fi
exit "$status"
