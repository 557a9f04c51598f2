#!/usr/bin/env bash
# End to end around starts and stops: the real snippet server on loopback
# and the real client on a private desktop, as a member of staff meets them.
# Signed in, the library arrives; closing hides; a second start brings the
# window back and ends with 0; "Beenden" in the tray ends with 0. With the
# server gone, a restart shows no window and the tray holds the cached
# library; when the server is back the status is "ok" again, no restart.
# Screenshots of each step go to ARTIFACTS.
set -uo pipefail
source "$(dirname "$0")/../desktop/lib.sh"
source "$(dirname "$0")/lib.sh"
begin_scenario "$@"

# --- The administrator's library on the server -----------------------------
start_server
save_library "$(sign_in chef ein-langes-passwort)" '[{"id":"f1","name":"Grüße","subfolders":[],
    "snippets":[{"id":"s1","name":"Hallo","html":"<b>Hallo</b>","text":"Hallo"}]}]' \
    || fail "the library could not be saved"

# --- First start: the window for signing in; the library after sign-in -------
start_client
wait_for 150 main_window_visible || fail "the first start shows no window"
shot 01-first-start
page_sign_in chef ein-langes-passwort
wait_for 100 state_is "s.status + '|' + s.folders.map(f => f.name).join()" "ok|Grüße" \
    || fail "the library did not arrive: $(state s)"
shot 02-signed-in
pass "first start shows the window; after sign-in one pass brings the library"

# --- Closing hides; a second start shows the running window and ends with 0 --
close_main_window
wait_for 100 main_window_hidden || fail "closing does not hide the window"
kill -0 "$PID" 2>/dev/null || fail "closing the window ended the program"
timeout 10 "$SATZWERK" >/dev/null 2>&1
code=$?
[ "$code" -eq 0 ] || fail "the second start ends with code $code"
wait_for 100 main_window_visible || fail "the second start does not show the running window"
shot 03-second-start
pass "closing hides; a second start shows the running window and ends with 0"

# --- "Beenden" in the tray menu ends the program with 0 ----------------------
page "invoke('hide_main')" >/dev/null
wait_for 100 main_window_hidden || fail "hide_main does not hide the window"
open_tray_menu
shot 04-tray-menu
xdotool mousemove $((MENU_X + 40)) $((MENU_Y + MENU_H - 10)) sleep 0.3 click 1
for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
wait "$PID"
code=$?
PID=
[ "$code" -eq 0 ] || fail "\"Beenden\" ends the program with code $code"
pass "\"Beenden\" in the tray menu ends the program with 0"

# --- Server gone: a restart shows no window and the tray has the cache ---------
stop_server
start_client
first=$(state "s.status + '|' + s.folders.map(f => f.name).join()")
[ "${first#\"*|}" = 'Grüße"' ] || fail "the cached library is not loaded at start: $first"
main_window_hidden || fail "the restart with a stored session shows the window"
wait_for 100 state_is s.status offline || fail "the status does not turn offline: $(state s.status)"
open_tray_menu
first_row_is_folder || fail "the tray does not list the cached folder"
shot 05-offline-tray
close_tray_menu
pass "with the server stopped a restart shows no window; the tray lists the cached library, status offline"

# --- The server comes back: "ok" without a restart -----------------------------
start_server
page "invoke('sync_now')" >/dev/null
wait_for 100 state_is s.status ok || fail "the status does not return to ok: $(state s.status)"
[ "$(state "s.folders[0].snippets[0].name")" = '"Hallo"' ] || fail "the library changed on the way"
open_tray_menu
shot 06-online-tray
close_tray_menu
page "invoke('quit_app')" >/dev/null
wait "$PID"
code=$?
PID=
[ "$code" -eq 0 ] || fail "quit_app ends with code $code"
pass "the server back, the next pass reports ok without a restart"
