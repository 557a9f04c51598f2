#!/usr/bin/env bash
# Typing at once after the picker's key combination: xdotool presses
# Ctrl+Alt+Space over the target program and types right after it, without
# waiting for the window. On the first press after start (the window has never
# been on screen) and on a later one, every key ends up in the search field,
# in order, and none in the target. Keys the window does not take come back
# to the target as typed.
# Usage: picker_typeahead_test.sh SATZWERK PASTE_TARGET [ROUNDS]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
PASTE_TARGET=$2
ROUNDS=${3:-1}
TYPED="Schnell getippt nach dem Kurz1"

search_value() { page "document.getElementById('search') ? document.getElementById('search').value : ''"; }
search_holds() { [ "$(search_value)" = "\"$1\"" ]; }
target_text() { node -e 'try{console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).text)}catch{}' "$REPORT.content"; }
target_holds() { [ "$(target_text)" = "$1" ]; }
focused_element() { page "document.hasFocus() ? (document.activeElement.id || document.activeElement.tagName) : ''"; }
search_has_focus() { [ "$(focused_element)" = '"search"' ]; }

# Presses the combination over the target and types $1 straight after it.
press_and_type() {
    make_target_active "$TARGET"
    xdotool key --clearmodifiers ctrl+alt+space type --delay 12 "$1"
}

# The search holds exactly $1, and the target got none of it.
check_typed() { # $1: the text, $2: which press, for the failure
    wait_for 100 search_holds "$1" || {
        sleep 1
        fail "$2: the search holds $(search_value) instead of \"$1\"; the target got \"$(target_text)\""
    }
    wait_for 100 search_has_focus || fail "$2: the search field has no focus but $(focused_element)"
    [ -z "$(target_text)" ] || fail "$2: the target got \"$(target_text)\""
}

for round in $(seq "$ROUNDS"); do
    fresh_home
    REPORT=$HOME/pastes.jsonl
    mkdir -p "$DATA"
    printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
    printf '{"version":"1","folders":[{"id":"f","name":"Briefe","snippets":[{"id":"s","name":"Dank","html":"Danke","text":"Danke"}]}]}' \
        >"$DATA/library-cache.json"
    start_paste_target
    start_client
    trap 'kill $TARGET_PID ${PID:-} 2>/dev/null' EXIT
    wait_for 100 page "document.getElementById('search') ? true : Promise.reject()" || fail "the snippet browser is not drawn"
    main_window_hidden || fail "the window is visible at start although signed in"

    press_and_type "$TYPED"
    check_typed "$TYPED" "first press after start (round $round)"

    page "invoke('hide_main')" >/dev/null
    wait_for 100 main_window_hidden || fail "hide_main does not hide the window"
    press_and_type "noch einmal"
    check_typed "noch einmal" "a later press (round $round)"

    # The user goes back to the target before the window took the keys: they
    # are typed there once the hold runs out, in order.
    page "(() => { window.takeHeldKeys = () => {}; return invoke('hide_main'); })()" >/dev/null
    wait_for 100 main_window_hidden || fail "hide_main does not hide the window"
    make_target_active "$TARGET"
    xdotool key --clearmodifiers ctrl+alt+space
    wait_for 100 main_window_visible || fail "Ctrl+Alt+Space does not bring up the window (round $round)"
    make_target_active "$TARGET"
    xdotool type --delay 12 "zurueck"
    wait_for 100 target_holds "zurueck" || fail "held keys not taken: the target got \"$(target_text)\" (round $round)"
    search_holds "" || fail "held keys not taken went to the search: $(search_value) (round $round)"

    page "invoke('quit_app')" >/dev/null
    wait "$PID"
    kill "$TARGET_PID" 2>/dev/null
    wait "$TARGET_PID" 2>/dev/null
done
pass "keys typed at once after Ctrl+Alt+Space reach the search field in order, or the target when the window does not take them ($ROUNDS rounds)"
