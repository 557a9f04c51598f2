#!/usr/bin/env bash
# Time from the insert_html command to the snippet arriving in another
# application, median of 20, on a private headless desktop (Xvfb, openbox,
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

latencies=()
for i in $(seq "$rounds"); do
    sent=$(page "(() => { const t = Date.now(); return invoke('insert_html', {html: '<b>Runde $i</b>', text: 'Runde $i'}).then(() => t); })()")
    for _ in $(seq 100); do [ "$(wc -l <"$report")" -ge "$i" ] && break; sleep 0.02; done
    arrived=$(sed -n "${i}p" "$report" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).at_ms))')
    latencies+=($((arrived - sent)))
    sleep 0.3
done
median=$(printf '%s\n' "${latencies[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}')
echo "insert_html → text in the target, $rounds rounds: median ${median} ms (all: ${latencies[*]})"
echo "written timings: 180 ms to the keystroke, 210 ms to the end of the paste thread; median/210 = $(awk -v m="$median" 'BEGIN {printf "%.2f", m / 210}')"
