#!/usr/bin/env bash
# The dev server's command line as a new user meets it: both help forms print their usage on
# standard output, end it with a line break and exit 0; a wrong option and a bare "admin" name
# the usage on standard error and exit 2; amounts are printed as plain decimals.
#   command_line.sh DEVSERVER
set -euo pipefail
devserver=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
faults=0
fault() {
    echo "command_line: $*" >&2
    faults=$((faults + 1))
}

# expect_run CODE STREAM TEXT ARGS...: the run exits CODE and STREAM (out or err) contains TEXT
# and ends with a line break.
expect_run() {
    local code=$1 stream=$2 text=$3 status=0
    shift 3
    "$devserver" "$@" >"$state/out" 2>"$state/err" || status=$?
    [ "$status" -eq "$code" ] || fault "$* exited $status, expected $code"
    grep -qF -- "$text" "$state/$stream" || fault "$* did not print \"$text\" on std$stream"
    [ "$(tail -c 1 "$state/$stream" | od -An -c | tr -d ' ')" = '\n' ] ||
        fault "$* left its last line on std$stream without a line break"
}

expect_run 0 out "usage: delvora-devserver [--db FILE]" --help
expect_run 0 out "usage: delvora-devserver [--db FILE]" -h
expect_run 0 out "  grant-gems EMAIL AMOUNT" admin --help
expect_run 0 out "  make-session EMAIL" admin --help
expect_run 0 out "  end-season" admin --db "$state/db" --help
# The help needs no database and makes none.
[ ! -e "$state/db" ] || fault "admin --help made a database"
expect_run 2 err "unknown or incomplete option --frobnicate" --frobnicate
expect_run 2 err "  grant-gems EMAIL AMOUNT" admin
expect_run 2 err "unknown command frobnicate" admin --db "$state/db" frobnicate
# A database password is never taken from the command line, where every user sees it.
expect_run 2 err "give it through PGPASSWORD" --db "postgresql://ann:secret@127.0.0.1:1/game"
expect_run 2 err "give it through PGPASSWORD" admin --db "postgres://ann:secret@db/game" outbox

expect_run 0 out "created account" admin --db "$state/db" create-account a@example.org Ann pw
expect_run 0 out "gems now 2000070" admin --db "$state/db" grant-gems a@example.org 2000070
expect_run 0 out "score 1500000, last week's prize 0.0005" \
    admin --db "$state/db" set-ranking a@example.org 3 1500000 0.0005
grep -q "e+" "$state/out" && fault "set-ranking printed an exponent: $(cat "$state/out")"

exit $((faults > 0))
