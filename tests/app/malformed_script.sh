#!/usr/bin/env bash
# A malformed script line stops delvora before anything runs: the settings file does not exist and
# the data folder holds no scene, so any start-up work would fail with another message. Both the
# script file and standard input are tried.
set -u
delvora=$1
script=$2
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
status=0
for source in file stdin; do
    if [ "$source" = file ]; then
        "$delvora" --headless --settings "$empty/missing.json" --data-dir "$empty" --script "$script" \
            >"$empty/out" 2>"$empty/err"
    else
        "$delvora" --headless --settings "$empty/missing.json" --data-dir "$empty" --script - \
            <"$script" >"$empty/out" 2>"$empty/err"
    fi
    code=$?
    if [ "$code" -ne 2 ]; then
        echo "$source: exit $code, expected 2"; status=1
    fi
    if ! grep -q '^line 3: unknown command "frobnicate"' "$empty/err"; then
        echo "$source: the error does not name line 3:"; cat "$empty/err"; status=1
    fi
    if [ -s "$empty/out" ]; then
        echo "$source: something ran:"; cat "$empty/out"; status=1
    fi
done
exit $status
