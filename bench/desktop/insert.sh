#!/usr/bin/env bash
# Time from the insert_html command to the snippet arriving in another
# application, median of 20, with and without fields to fill, on a private headless desktop (Xvfb, openbox,
# trayer) with the real client and the test target program. The written
# timings imply 180 ms to the keystroke and 210 ms until the paste ends.
# Usage: bench/desktop/insert.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
if [ -z "${SATZWERK_BENCH_DESKTOP:-}" ]; then
    SATZWERK_BENCH_DESKTOP=1 exec "$here/../../tests/desktop/with-desktop" "$0" "$build"
fi
source "$here/../../tests/desktop/lib.sh"
SATZWERK="$build/core/shell/satzwerk"
rounds=20

fresh_home
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
report=$HOME/pastes.jsonl
: >"$report"
"$build/tests/desktop/paste_target" "$report" >/dev/null 2>&1 &
target_pid=$!
trap 'kill "$target_pid" "$PID" 2>/dev/null' EXIT
wait_for 100 xdotool search --onlyvisible --name '^Einfügeziel$' || { echo "no target window" >&2; exit 1; }
target=$(xdotool search --onlyvisible --name '^Einfügeziel$' | head -1)
start_client
page "invoke('get_state')" >/dev/null
xdotool windowactivate --sync "$target"
sleep 0.5

# Rounds alternate between a snippet without fields and the same snippet
# whose date, time and name are fields the core fills (same length pasted).
fields_html='<b>Runde N</b> am ⟦Datum⟧ um ⟦Uhrzeit⟧, ⟦Mein Name⟧'
plain_html="<b>Runde N</b> am $(date +%d.%m.%Y) um 09:41, Anna Schmidt"
page "invoke('remember_user', {name: 'Anna Schmidt', isAdmin: false, mustChangePassword: false})" >/dev/null
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
plain_latencies=()
fields_latencies=()
plain_answers=()
fields_answers=()
plain_json=$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$plain_html")
fields_json=$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$fields_html")
for i in $(seq $((2 * rounds))); do
    if ((i % 2)); then html=$plain_json; else html=$fields_json; fi
    # One page call per round: [sent at (ms since the epoch), answered after (µs)].
    timing=$(page "(() => { const html = $html.replace('N', '$i'); const t = Date.now(); const p = performance.now();
        return invoke('insert_html', {html, text: html.replace(/<[^>]*>/g, '')})
            .then(() => [t, Math.round((performance.now() - p) * 1000)]); })()")
    timing=${timing//[\[\] ]/}
    sent=${timing%,*}
    answered_us=${timing#*,}
    for _ in $(seq 100); do [ "$(wc -l <"$report")" -ge "$i" ] && break; sleep 0.02; done
    arrived=$(sed -n "${i}p" "$report" | sed -E 's/.*"at_ms":([0-9]+).*/\1/')
    if ((i % 2)); then
        plain_latencies+=($((arrived - sent)))
        plain_answers+=("$answered_us")
    else
        fields_latencies+=($((arrived - sent)))
        fields_answers+=("$answered_us")
    fi
    sleep 0.3
done
plain=$(median "${plain_latencies[@]}")
fields=$(median "${fields_latencies[@]}")
plain_answer=$(median "${plain_answers[@]}")
fields_answer=$(median "${fields_answers[@]}")
python3 "$here/../lib/machine_line.py"
echo "insert_html → text in the target, $rounds rounds each: median ${plain} ms without fields, ${fields} ms with date, time and name as fields"
echo "  without fields: ${plain_latencies[*]}"
echo "  with fields:    ${fields_latencies[*]}"
echo "insert_html answered (page → core → page): median ${plain_answer} µs without fields, ${fields_answer} µs with fields"
echo "  without fields: ${plain_answers[*]}"
echo "  with fields:    ${fields_answers[*]}"
echo "written timings: 180 ms to the keystroke, 210 ms to the end of the paste thread; median/210 = $(awk -v m="$plain" 'BEGIN {printf "%.2f", m / 210}')"
echo "with fields / without: arrival $(awk -v a="$fields" -v b="$plain" 'BEGIN {printf "%.2f", a / b}'), answer $(awk -v a="$fields_answer" -v b="$plain_answer" 'BEGIN {printf "%.2f", a / b}') (target ≤ 1.10)"
