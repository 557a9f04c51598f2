#!/usr/bin/env bash
# Time from the word end typed after an abbreviation to the snippet arriving
# in another application, next to a tray insert of the same snippet
# (insert_html, measured as bench/desktop/insert.sh does), median of
# interleaved rounds, with the real client and the test target program on a
# private headless desktop. The client works from a cached library that
# gives the snippet the abbreviation ";mfg".
# Usage: bench/desktop/abbreviation.sh [build folder] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
rounds=${2:-10}
if [ -z "${SATZWERK_BENCH_DESKTOP:-}" ]; then
    SATZWERK_BENCH_DESKTOP=1 exec "$here/../../tests/desktop/with-desktop" "$0" "$build" "$rounds"
fi
source "$here/../../tests/desktop/lib.sh"
SATZWERK="$build/core/shell/satzwerk"
PASTE_TARGET="$build/tests/desktop/paste_target"

fresh_home
REPORT=$HOME/pastes.jsonl
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
cat >"$DATA/library-cache.json" <<'JSON'
{"version":"1","folders":[{"id":"f1","name":"Briefe","snippets":[
 {"id":"s1","name":"Gruß","abbreviation":";mfg","html":"<b>Mit freundlichen Grüßen</b>","text":"Mit freundlichen Grüßen"}]}]}
JSON
start_paste_target
trap 'kill $TARGET_PID ${PID:-} 2>/dev/null' EXIT
start_client
wait_for 100 page "invoke('get_state')" || { echo "the page does not answer" >&2; exit 1; }
make_target_active "$TARGET"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
arrived_ms() { sed -n "${1}p" "$REPORT" | sed -E 's/.*"at_ms":([0-9]+).*/\1/'; }
wait_paste() { wait_for 100 paste_count_is "$1" || { echo "paste $1 did not arrive" >&2; exit 1; }; }
ends_with_blank() { node -e 'process.exit(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).text.endsWith("Grüßen ") ? 0 : 1)' "$REPORT.content"; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

typed=()
tray=()
n=0
for _ in $(seq "$rounds"); do
    xdotool type --delay 20 ' ;mfg'
    sent=$(now_ms)
    xdotool key space
    n=$((n + 1))
    wait_paste $n
    typed+=($(($(arrived_ms $n) - sent)))
    wait_for 50 ends_with_blank || { echo "the blank is not typed again after the snippet" >&2; exit 1; }

    sent=$(page "(() => { const t = Date.now(); return invoke('insert_html', {html: '<b>Mit freundlichen Grüßen</b>',
        text: 'Mit freundlichen Grüßen'}).then(() => t); })()")
    n=$((n + 1))
    wait_paste $n
    tray+=($(($(arrived_ms $n) - sent)))
    sleep 0.3
done

python3 "$here/../lib/machine_line.py"
a=$(median "${typed[@]}")
b=$(median "${tray[@]}")
echo "word end -> snippet in the target, $rounds rounds: median ${a} ms; tray insert (insert_html -> target): median ${b} ms;" \
    "ratio $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", a / b}')"
echo "  typed: ${typed[*]}"
echo "  tray:  ${tray[*]}"
