#!/usr/bin/env bash
# Runs inside the virtual display: starts the client, plays real X input at it from an input
# file, and exits with the client's status.
#   x_input.sh INPUT OUT_DIR CLIENT [ARGS...]
# INPUT has one action a line ("#" starts a comment):
#   after FILE        wait (up to 30 s) until the client has saved the screenshot OUT_DIR/FILE:
#                     the client's script says so when the screen is ready for the next input
#   type TEXT         type TEXT on the keyboard, any characters: the keyboard is first given a
#                     key for each character it lacks, as a keyboard layout of that script has
#                     them (left to xdotool, such a key would be mapped for an instant only, and
#                     a character read a moment late would be lost)
#   key KEYS          press keys, e.g. ctrl+v or shift+Insert
#   pause SECONDS     wait that long (keys that must reach the game in separate moments)
#   clipboard TEXT    put TEXT on the desktop's clipboard
#   resize W H        make the window W × H pixels
set -euo pipefail
input=$1
out=$2
shift 2

"$@" &
client=$!
# xdotool reads what it types in the locale's encoding.
export LC_ALL=C.UTF-8

failed() {
    echo "x input: $1"
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    exit 1
}

# Spare keys: the keycodes the keyboard mapping leaves empty.
mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 { print $2 }')
next_spare=0
# keys_for TEXT: gives each character of TEXT beyond ASCII a spare key of its own.
keys_for() {
    local text=$1 i c code line mapping=
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        code=$(printf '%d' "'$c")
        [ "$code" -lt 128 ] && continue
        [ "$next_spare" -lt "${#spare[@]}" ] || failed "no spare key left for $c"
        printf -v line 'keycode %s = U%04X' "${spare[$next_spare]}" "$code"
        mapping+=$line$'\n'
        next_spare=$((next_spare + 1))
    done
    [ -z "$mapping" ] || xmodmap - <<<"$mapping"
}

window=
while IFS= read -r line; do
    [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
    action=${line%% *}
    argument=${line#* }
    case $action in
        after)
            for _ in $(seq 1 300); do
                [ -f "$out/$argument" ] && break
                kill -0 "$client" 2>/dev/null || failed "the client ended before $argument"
                sleep 0.1
            done
            [ -f "$out/$argument" ] || failed "no $argument within 30 s"
            if [ -z "$window" ]; then
                window=$(xdotool search --sync --name '^Delvora$' | head -n 1)
            fi
            # No window manager: the window is given the keyboard focus before each input.
            xdotool windowfocus --sync "$window"
            ;;
        type)
            keys_for "$argument"
            xdotool type --delay 60 "$argument"
            ;;
        key) xdotool key --delay 60 "$argument" ;;
        pause) sleep "$argument" ;;
        clipboard) printf '%s' "$argument" | xclip -selection clipboard -i ;;
        # shellcheck disable=SC2086
        resize) xdotool windowsize --sync "$window" $argument ;;
        *) failed "unknown action $action" ;;
    esac
done <"$input"

wait "$client"
