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
SATZWERK=$1
SERVER=$2
ARTIFACTS=$3
mkdir -p "$ARTIFACTS"

fresh_home
port=$(free_port)
base="http://127.0.0.1:$port"
server_pid=
PID=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; [ -n "$PID" ] && kill "$PID" 2>/dev/null' EXIT

start_server() {
    SATZWERK_ADMIN_PASSWORD=ein-langes-passwort "$SERVER" --listen "127.0.0.1:$port" --db "$HOME/server.db" \
        --admin chef >>"$HOME/server.log" 2>&1 &
    server_pid=$!
    wait_for 100 curl -s -o /dev/null "$base/api/me" || fail "the server does not start: $(cat "$HOME/server.log")"
}
stop_server() {
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null
    server_pid=
}
api() { # METHOD PATH [TOKEN] [BODY]
    curl -s -m 10 -X "$1" -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} \
        ${4:+-d "$4"} "$base$2"
}
json() { node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(eval("("+s+")"+process.argv[1])))' "$1"; }
state() { page "invoke('get_state').then(s => $1)"; }
shot() { sleep 0.5; import -window root "$ARTIFACTS/$1.png"; }
status_is() { [ "$(state 's.status')" = "\"$1\"" ]; }

# --- The administrator's library on the server -----------------------------
start_server
admin=$(api POST /api/login '' '{"username":"chef","password":"ein-langes-passwort"}' | json .token)
version=$(api GET /api/admin/overview "$admin" | json .library.version)
api PUT /api/admin/library "$admin" "{\"baseVersion\":\"$version\",\"folders\":[{\"id\":\"f1\",\"name\":\"Grüße\",
    \"snippets\":[{\"id\":\"s1\",\"name\":\"Hallo\",\"html\":\"<b>Hallo</b>\",\"text\":\"Hallo\"}],\"subfolders\":[]}]}" \
    | grep -q '"version"' || fail "the library could not be saved"

# --- First start: the window for signing in; the library after sign-in -------
start_client
wait_for 150 main_window_visible || fail "the first start shows no window"
shot 01-first-start
token=$(page "fetch('$base/api/login', {method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({username: 'chef', password: 'ein-langes-passwort'})}).then(r => r.json()).then(j => j.token)")
page "new Promise(done => { listen('library', done); invoke('set_session', {server: '$base', token: $token}); })" \
    >/dev/null || fail "no library after signing in"
[ "$(state "s.status + '|' + s.folders[0].name")" = '"ok|Grüße"' ] || fail "the library did not arrive: $(state s)"
shot 02-signed-in
pass "first start shows the window; after sign-in one pass brings the library"

# --- Closing hides; a second start shows the running window and ends with 0 --
xdotool windowactivate --sync "$(main_window_id)" key --clearmodifiers alt+F4
wait_for 50 main_window_hidden || fail "closing does not hide the window"
kill -0 "$PID" 2>/dev/null || fail "closing the window ended the program"
timeout 10 "$SATZWERK" >/dev/null 2>&1
code=$?
[ "$code" -eq 0 ] || fail "the second start ends with code $code"
wait_for 50 main_window_visible || fail "the second start does not show the running window"
shot 03-second-start
pass "closing hides; a second start shows the running window and ends with 0"

# --- "Beenden" in the tray menu ends the program with 0 ----------------------
page "invoke('hide_main')" >/dev/null
wait_for 50 main_window_hidden || fail "hide_main does not hide the window"
wait_for 150 tray_icon_geometry || fail "the tray icon does not appear"
read -r ICON_W ICON_H ICON_X ICON_Y < <(tray_icon_geometry)
open_tray_menu() {
    wait_for 30 window_count_is 1 || fail "a menu is still open"
    xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 1
    wait_for 30 window_count_is 2 || fail "the tray menu does not open"
    read -r MENU_W MENU_H MENU_X MENU_Y < <(window_geometry "$(menu_window)")
}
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
wait_for 150 tray_icon_geometry || fail "the tray icon does not appear after the restart"
read -r ICON_W ICON_H ICON_X ICON_Y < <(tray_icon_geometry)
main_window_hidden || fail "the restart with a stored session shows the window"
wait_for 100 status_is offline || fail "the status does not turn offline: $(state s.status)"
open_tray_menu
xdotool mousemove $((MENU_X + 40)) $((MENU_Y + 12))
wait_for 30 window_count_is 3 || fail "the tray does not list the cached folder"
shot 05-offline-tray
xdotool key Escape key Escape key Escape
pass "with the server stopped a restart shows no window; the tray lists the cached library, status offline"

# --- The server comes back: "ok" without a restart -----------------------------
start_server
page "invoke('sync_now')" >/dev/null
wait_for 100 status_is ok || fail "the status does not return to ok: $(state s.status)"
[ "$(state "s.folders[0].snippets[0].name")" = '"Hallo"' ] || fail "the library changed on the way"
wait_for 30 window_count_is 1
open_tray_menu
shot 06-online-tray
xdotool key Escape key Escape key Escape
page "invoke('quit_app')" >/dev/null
wait "$PID"
code=$?
PID=
[ "$code" -eq 0 ] || fail "quit_app ends with code $code"
pass "the server back, the next pass reports ok without a restart"
