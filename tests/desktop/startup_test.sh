#!/usr/bin/env bash
# The real client on a headless desktop: first start, second start, closing
# the window, quitting, and the start-up window rule for stored settings.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
ARTIFACTS=${2:-.}

# --- First start with an empty data folder -------------------------------
fresh_home
start_client
wait_for 150 main_window_visible || fail "the window is not shown on the first start"
wait_for 100 test -f "$DATA/config.json" || fail "config.json is not written on the first start"
expected=$'{\n  "server": "http://127.0.0.1:8750",\n  "token": null,\n  "pinned": false,\n  "autostart_initialized": true\n}'
[ "$(cat "$DATA/config.json"; echo x)" = "${expected}x" ] || fail "config.json differs: $(cat "$DATA/config.json")"
[ -f "$XDG_CONFIG_HOME/autostart/team.velmora.satzwerk.desktop" ] || fail "start at login is not enabled on the first run"
[ "$(page "invoke('get_state').then(s => s.platform + ' ' + s.status + ' ' + s.folders.length)")" = '"linux  0"' ] \
    || fail "get_state does not answer the initial state"
sleep 1
import -window root "$ARTIFACTS/startup.png"
pass "first start shows the window and writes the first-run config"

# --- Second start: hands over and ends ------------------------------------
page "invoke('hide_main')" >/dev/null
wait_for 100 main_window_hidden || fail "hide_main does not hide the window"
start=$(date +%s%N)
timeout 10 "$SATZWERK" >/dev/null 2>&1
code=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$code" -eq 0 ] || fail "the second start ends with code $code"
[ "$elapsed_ms" -lt 5000 ] || fail "the second start took ${elapsed_ms} ms"
wait_for 100 main_window_visible || fail "the second start does not show the running instance's window"
pass "second start ends with 0 after ${elapsed_ms} ms and shows the window"

# --- Closing only hides ----------------------------------------------------
close_main_window
wait_for 100 main_window_hidden || fail "closing does not hide the window"
sleep 0.5
kill -0 "$PID" 2>/dev/null || fail "closing the window ended the program"
pass "closing hides the window and the program keeps running"

# --- quit_app ends with 0 --------------------------------------------------
page "invoke('quit_app')" >/dev/null
wait "$PID"
code=$?
[ "$code" -eq 0 ] || fail "quit_app ends the program with code $code"
pass "quit_app ends the program with code 0"

# --- Stored session, not pinned: no window -------------------------------
fresh_home
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
start_client
[ "$(page "invoke('get_state').then(s => s.token)")" = '"t"' ] || fail "the stored token is not loaded"
sleep 1
main_window_hidden || fail "the window is shown although a session is stored"
[ ! -e "$XDG_CONFIG_HOME/autostart/team.velmora.satzwerk.desktop" ] || fail "start at login was switched on again"
page "invoke('quit_app')" >/dev/null
wait "$PID"
pass "a stored session starts in the tray only and keeps start at login off"

# --- Pinned: window shown and kept on top --------------------------------
fresh_home
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":true,"autostart_initialized":true}' >"$DATA/config.json"
start_client
wait_for 150 main_window_visible || fail "a pinned window is not shown at start"
xprop -id "$(main_window_id)" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the pinned window is not on top"
page "invoke('quit_app')" >/dev/null
wait "$PID"
pass "a pinned window is shown on top at start"
