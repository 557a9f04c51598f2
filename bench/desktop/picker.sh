#!/usr/bin/env bash
# Time from pressing the picker's key combination (Ctrl+Alt+Space, typed by
# xdotool while another application has the focus) to the search field of
# the window holding the keyboard focus, median of 20, on a private headless
# desktop (Xvfb, openbox, trayer) with the real client. The reference, in
# the same run: the window called up by the page's own show_main_window
# command, which costs the same window manager round trips without the key.
# Usage: bench/desktop/picker.sh [build folder]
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
printf '{"version":"1","folders":[{"id":"f","name":"Briefe","snippets":[{"id":"s","name":"Dank","html":"Danke","text":"Danke"}]}]}' \
    >"$DATA/library-cache.json"
"$build/tests/desktop/paste_target" "$HOME/pastes.jsonl" >/dev/null 2>&1 &
target_pid=$!
trap 'kill "$target_pid" "$PID" 2>/dev/null' EXIT
wait_for 100 xdotool search --onlyvisible --name '^Einfügeziel$' || { echo "no target window" >&2; exit 1; }
target=$(xdotool search --onlyvisible --name '^Einfügeziel$' | head -1)
start_client
wait_for 100 page "document.getElementById('search') ? true : Promise.reject()"

# The page notes the moment the search field, empty, has the focus of a
# focused window.
page "(() => {
    const note = () => {
        const search = document.getElementById('search');
        if (!window.focusedAt && document.hasFocus() && document.activeElement === search && search.value === '')
            window.focusedAt = Date.now();
    };
    window.addEventListener('focus', note);
    document.addEventListener('focusin', note, true);
    window.notePickerFocus = note;
    return true;
})()" >/dev/null

# Hides the window, leaves the search field unfocused and not empty, and
# gives the target the focus.
prepare() {
    page "(() => { S.search = 'x'; renderMain(); document.activeElement.blur(); window.focusedAt = 0; return invoke('hide_main'); })()" >/dev/null
    wait_for 50 main_window_hidden
    xdotool windowactivate --sync "$target" >/dev/null 2>&1
    sleep 0.2
}
focused_at() {
    local at
    for _ in $(seq 100); do
        at=$(page "window.focusedAt || 0")
        [ "$at" != 0 ] && { echo "$at"; return; }
        sleep 0.05
    done
    echo "the search field never got the focus" >&2
    exit 1
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

picker=()
reference=()
for _ in $(seq "$rounds"); do
    prepare
    pressed=$(date +%s%3N)
    xdotool key --clearmodifiers ctrl+alt+space
    picker+=($(($(focused_at) - pressed)))

    prepare
    asked=$(page "(() => { const t = Date.now(); invoke('show_main_window').then(() => {
        S.search = ''; renderMain(); document.getElementById('search').focus(); notePickerFocus(); }); return t; })()")
    reference+=($(($(focused_at) - asked)))
done
p=$(median "${picker[@]}")
r=$(median "${reference[@]}")
python3 "$here/../lib/machine_line.py"
echo "Ctrl+Alt+Space → search field focused, $rounds rounds: median ${p} ms (all: ${picker[*]})"
echo "show_main_window → search field focused (reference): median ${r} ms (all: ${reference[*]})"
echo "ratio picker/reference = $(awk -v p="$p" -v r="$r" 'BEGIN {printf "%.2f", p / r}')"
