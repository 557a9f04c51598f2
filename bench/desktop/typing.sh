#!/usr/bin/env bash
# Typing while Satzwerk watches the keyboard, on a private headless desktop
# with the test target program: the observer's own time per key (raw event
# to the key handed on, p50/p99, against one X round trip), and the typing
# speed with and without the observer running (xdotool typing the same text
# into the target, interleaved rounds; the observer takes no key from its
# window and so must not slow it down). Builds the observer's benchmark
# program into build-bench/; the target program comes from the build folder.
# Usage: bench/desktop/typing.sh [build folder] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
build="$(cd "${1:-$root/build}" && pwd)"
rounds=${2:-5}
if [ -z "${SATZWERK_BENCH_DESKTOP:-}" ]; then
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSATZWERK_BENCH=ON \
        >/dev/null
    cmake --build "$root/build-bench" -j2 --target typing_observer_bench >/dev/null
    SATZWERK_BENCH_DESKTOP=1 exec "$root/tests/desktop/with-desktop" "$0" "$build" "$rounds"
fi
source "$root/tests/desktop/lib.sh"
BENCH="$root/build-bench/bench/desktop/typing_observer_bench"
PASTE_TARGET="$build/tests/desktop/paste_target"

fresh_home
REPORT=$HOME/pastes.jsonl
start_paste_target
observer_pid=""
trap 'kill $TARGET_PID $observer_pid 2>/dev/null' EXIT
make_target_active "$TARGET"

# 300 characters, each one key (Shift counts as none).
text=""
while [ ${#text} -lt 300 ]; do text+="Mit freundlichen Gruessen, Ihr Team; bis bald! "; done
text=${text:0:300}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
type_ms() {
    local start end
    start=$(date +%s%N)
    xdotool type --delay 0 "$text"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

# One timed typing, into an emptied target so that every round types into
# the same field.
target_empty() { [ ! -s "$REPORT.content" ] || grep -q '"text":""' "$REPORT.content"; }
timed_typing() {
    xdotool key ctrl+a BackSpace
    wait_for 30 target_empty || { echo "the target cannot be emptied" >&2; exit 1; }
    type_ms
}
observed_typing() {
    "$BENCH" ${#text} >"$HOME/observer.txt" 2>&1 &
    observer_pid=$!
    wait_for 50 grep -q '^ready$' "$HOME/observer.txt" || { cat "$HOME/observer.txt" >&2; exit 1; }
    with+=("$(timed_typing)")
    wait "$observer_pid" || { cat "$HOME/observer.txt" >&2; exit 1; }
    observer_pid=""
    figures+=("$(grep -E '^observer per key' "$HOME/observer.txt" | sed -E 's/.*: (p50 .*)/\1/') |$(grep -E '^reference' "$HOME/observer.txt" | sed -E 's/reference: //')")
}

# Rounds alternate which of the two comes first.
without=()
with=()
figures=()
for round in $(seq "$rounds"); do
    if ((round % 2)); then
        without+=("$(timed_typing)")
        observed_typing
    else
        observed_typing
        without+=("$(timed_typing)")
    fi
done

python3 "$root/bench/lib/machine_line.py"
echo "observer's own time per key, $rounds rounds of ${#text} keys:"
printf '  %s\n' "${figures[@]}"
a=$(median "${without[@]}")
b=$(median "${with[@]}")
echo "xdotool typing ${#text} characters into the target: median ${a} ms without the observer, ${b} ms with it" \
    "(ratio $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", b / a}'), target 1.00 within the noise)"
echo "  without: ${without[*]}"
echo "  with:    ${with[*]}"
