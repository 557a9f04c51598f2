#!/usr/bin/env bash
# Keys typed at once after the picker's key combination, on the first press
# after start: each round starts the real client afresh (signed in, window
# hidden) on a private headless desktop, xdotool presses Ctrl+Alt+Space over
# another application and types 30 keys straight after it. Counts the keys
# that did not reach the search field in order, and those that went to the
# other application instead. With --load N, N busy loops run meanwhile.
# Usage: bench/desktop/picker_typeahead.sh [--load N] [build folder] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
load=0
if [ "${1:-}" = --load ]; then
    load=$2
    shift 2
fi
build="$(cd "${1:-$here/../../build}" && pwd)"
rounds=${2:-10}
if [ -z "${SATZWERK_BENCH_DESKTOP:-}" ]; then
    SATZWERK_BENCH_DESKTOP=1 exec "$here/../../tests/desktop/with-desktop" "$0" --load "$load" "$build" "$rounds"
fi
source "$here/../../tests/desktop/lib.sh"
SATZWERK="$build/core/shell/satzwerk"
PASTE_TARGET="$build/tests/desktop/paste_target"
typed="abcdefghijklmnopqrstuvwxyz0123"

busy=()
for _ in $(seq "$load"); do
    (while :; do :; done) &
    busy+=($!)
done
trap 'kill ${busy[*]:-} ${TARGET_PID:-} ${PID:-} 2>/dev/null' EXIT
python3 "$here/../lib/machine_line.py"

search_value() { page "document.getElementById('search') ? document.getElementById('search').value : ''" | node -e \
    'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(JSON.parse(s)))'; }
target_text() { node -e 'try{process.stdout.write(JSON.parse(require("fs").readFileSync(process.argv[1])).text)}catch{}' \
    "$REPORT.content"; }
# Keys of $1 that reach $2 in order: the longest common subsequence.
in_order() { node -e 'const [a, b] = process.argv.slice(1); let row = new Array(b.length + 1).fill(0);
    for (const x of a) { const next = [0]; for (let j = 1; j <= b.length; j++)
        next[j] = x === b[j - 1] ? row[j - 1] + 1 : Math.max(row[j], next[j - 1]); row = next; }
    console.log(row[b.length]);' "$1" "$2"; }

lost_total=0
target_total=0
per_round=()
for _ in $(seq "$rounds"); do
    fresh_home
    REPORT=$HOME/pastes.jsonl
    mkdir -p "$DATA"
    printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
    printf '{"version":"1","folders":[{"id":"f","name":"Briefe","snippets":[{"id":"s","name":"Dank","html":"Danke","text":"Danke"}]}]}' \
        >"$DATA/library-cache.json"
    start_paste_target
    start_client
    wait_for 150 page "document.getElementById('search') ? true : Promise.reject()" || { echo "no page" >&2; exit 1; }
    make_target_active "$TARGET"
    xdotool key --clearmodifiers ctrl+alt+space type --delay 12 "$typed"
    # Until the field stops changing (at most 10 s).
    before=""
    for _ in $(seq 20); do
        sleep 0.5
        now="$(search_value)|$(target_text)"
        [ "$now" = "$before" ] && [ -n "${now%|}" ] && break
        before=$now
    done
    got=$(in_order "$typed" "$(search_value)")
    lost=$((${#typed} - got))
    to_target=$(target_text | wc -c)
    lost_total=$((lost_total + lost))
    target_total=$((target_total + to_target))
    per_round+=("$lost")
    page "invoke('quit_app')" >/dev/null
    wait "$PID" || true
    kill "$TARGET_PID" 2>/dev/null
    wait "$TARGET_PID" 2>/dev/null || true
done
echo "keys typed at once after Ctrl+Alt+Space, first press after start, load $load: lost $lost_total of $((rounds * ${#typed})) in $rounds rounds (per round: ${per_round[*]}), $target_total went to the other application"
