#!/usr/bin/env bash
# End to end while things go wrong: a member of staff works on when the
# server is gone (status bar and tray say so, the cached library still
# inserts) and sees "ok" again when it is back, without a restart. Then two
# administrators change the shared snippet at the same time: the one whose
# window saves on an old state gets the conflict message, nothing that was
# confirmed is lost, and the staff member's tray inserts the new text after
# one sync pass. Screenshots of each step go to ARTIFACTS.
set -uo pipefail
source "$(dirname "$0")/../desktop/lib.sh"
source "$(dirname "$0")/lib.sh"
PASTE_TARGET=$3
begin_scenario "$1" "$2" "$4"

# --- The team: two administrators, a department, a member, a shared folder ---
start_server
chef=$(sign_in chef ein-langes-passwort)
team=$(api POST /api/admin/departments "$chef" '{"name":"Empfang"}' | json .id)
new_account() { # USER DISPLAY-NAME IS-ADMIN: creates the account and sets its own password
    local id token
    id=$(api POST /api/admin/users "$chef" \
        "{\"username\":\"$1\",\"displayName\":\"$2\",\"password\":\"Start-Passwort-1\",\"isAdmin\":$3}" | json .id)
    token=$(sign_in "$1" Start-Passwort-1)
    api POST /api/me/password "$token" '{"currentPassword":"Start-Passwort-1","newPassword":"Eigenes-Passwort-1"}' \
        | grep -q '"user"' || fail "$1 cannot set an own password"
    echo "$id"
}
anna=$(new_account anna "Anna Berg" false)
new_account berta "Berta Kraus" true >/dev/null
save_library "$chef" '[{"id":"f1","name":"Briefe","subfolders":[],"snippets":[{"id":"s1","name":"Begrüßung",
    "html":"<b>Guten Tag</b>, willkommen.","text":"Guten Tag, willkommen."}]}]' || fail "the library could not be saved"
api PATCH "/api/admin/departments/$team" "$chef" \
    "{\"memberIds\":[\"$anna\"],\"shares\":[{\"type\":\"folder\",\"id\":\"f1\"}]}" | grep -q '"ok":true' \
    || fail "the department could not be changed"

# --- The staff member signs in; the tray menu online ----------------------------
REPORT=$HOME/pastes.jsonl
start_paste_target
start_client
wait_for 150 main_window_visible || fail "the first start shows no window"
form_sign_in anna Eigenes-Passwort-1
ui_until "text('.item-title') === 'Begrüßung'" || fail "the library does not arrive: $(page_text)"
wait_for 100 state_is s.status ok || fail "the status is not ok: $(state s.status)"
click_hint="Klick auf einen Baustein fügt ihn dort ein, wo du gerade schreibst."
ui_text_is '#status span' "$click_hint" || fail "the status bar reads $(ui "text('#status span')")"
xdotool windowactivate --sync "$(main_window_id)" key Escape
wait_for 100 main_window_hidden || fail "Escape does not hide the window"
open_tray_menu
online_height=$MENU_H
close_tray_menu

# --- The server is stopped ------------------------------------------------------
stop_server
timeout 10 "$SATZWERK" >/dev/null 2>&1 || fail "the second start does not end with 0"
wait_for 100 main_window_visible || fail "the second start does not show the window"
ui "click('.topbar .btn[title=Aktualisieren]')" >/dev/null
offline_text="⚠ Keine Verbindung zum Server – gespeicherte Bausteine werden angezeigt."
ui_until "text('#status span.warn') === '$offline_text'" \
    || fail "the status bar does not show the offline text: $(ui "text('#status')")"
ui_text_is '.item-title' "Begrüßung" || fail "the cached library is not shown offline"
shot 01-offline-window
doc_shot offline
xdotool windowactivate --sync "$(main_window_id)" key Escape
wait_for 100 main_window_hidden || fail "Escape does not hide the window"
make_target_active "$TARGET"
open_tray_menu
# Offline, the tray adds the disabled "⚠ Keine Verbindung zum Server" below the folders.
[ "$MENU_H" -gt "$online_height" ] || fail "the tray menu shows no offline line ($MENU_H px, online $online_height px)"
shot 02-offline-tray
click_first_snippet_in_tray
wait_for 100 paste_count_is 1 || fail "offline, the tray inserts nothing"
[[ $(paste_field 1 html) == *'<b style="font-weight:bold">Guten Tag</b>, willkommen.'* ]] \
    || fail "offline, the target receives $(paste_field 1 html)"
[ "$(paste_field 1 text)" = "Guten Tag, willkommen." ] || fail "offline, the target receives $(paste_field 1 text)"
pass "offline: the status bar and the tray say so, and the cached snippet still inserts from the tray"

# --- The server comes back: "ok" without a restart --------------------------------
start_server
# Showing the window asks for a pass at once.
timeout 10 "$SATZWERK" >/dev/null 2>&1 || fail "the second start does not end with 0"
wait_for 100 main_window_visible || fail "the second start does not show the window"
ui_until "S.status === 'ok' && text('#status span') === '$click_hint' && !q('#status .warn')" \
    || fail "the status does not return to ok: $(ui "S.status + ' ' + text('#status')")"
shot 03-online-again
xdotool windowactivate --sync "$(main_window_id)" key Escape
wait_for 100 main_window_hidden || fail "Escape does not hide the window"
open_tray_menu
[ "$MENU_H" -eq "$online_height" ] || fail "the tray menu still differs from online ($MENU_H px, online $online_height px)"
close_tray_menu
pass "the server back, the same client shows ok in the status bar and the tray"

# --- Two administrators change the shared snippet at once ---------------------------
STAFF_PID=$PID STAFF_PORT=$DEBUG_PORT STAFF_HOME=$HOME
EXTRA_PIDS=$STAFF_PID
fresh_home
start_client
wait_for 150 main_window_visible || fail "the administrator's client shows no window"
form_sign_in berta Eigenes-Passwort-1
ui_until "!!byText('.topbar .btn', 'Verwalten')" || fail "berta is not an administrator: $(page_text)"
ui "click('.topbar .btn', 'Verwalten')" >/dev/null
ui_until "!!q('.snip-row[data-sid=s1]')" || fail "the library tab does not list the snippet: $(page_text)"
ui "click('.snip-row[data-sid=s1]')" >/dev/null
name_field=".snip-editor input[placeholder=\"Name des Bausteins\"]"
ui_until "!!q('$name_field')" || fail "the snippet editor does not open"
ui "fill('$name_field', 'Begrüßung am Empfang')" >/dev/null
ui_until "S.saveState === 'saved' && text('#status span') === '✓ Alle Änderungen gespeichert'" \
    || fail "berta's change is not saved: $(ui "text('#status')")"
pass "the second administrator's rename is saved (confirmed)"

# Meanwhile the first administrator changes the text, on the newest state.
current=$(api GET /api/admin/overview "$chef")
[ "$(json .library.folders[0].snippets[0].name <<<"$current")" = "Begrüßung am Empfang" ] \
    || fail "the server does not hold berta's rename"
changed=$(node -e 'const f = JSON.parse(process.argv[1]).library.folders;
    f[0].snippets[0].html = "<b>Grüß Gott</b>, schön, dass Sie da sind.";
    f[0].snippets[0].text = "Grüß Gott, schön, dass Sie da sind.";
    console.log(JSON.stringify(f))' "$current")
save_library "$chef" "$changed" || fail "the first administrator's change is not saved"

# Berta, still on the old state, renames again: her save meets the change.
ui "fill('$name_field', 'Begrüßung (alt)')" >/dev/null
conflict="Die Bausteine wurden inzwischen von jemand anderem geändert. Deine letzten Änderungen wurden nicht gespeichert."
ui_until "!q('#toast').hidden && text('#toast') === '$conflict'" \
    || fail "no conflict message: $(ui "text('#toast') + ' / ' + text('#status')")"
ui_until "q('$name_field').value === 'Begrüßung am Empfang' && text('.snip-editor .editor') === 'Grüß Gott, schön, dass Sie da sind.'" \
    || fail "the window does not show the server's state after the conflict: $(page_text)"
shot 04-conflict
doc_shot admin-conflict
ui_until "S.saveState === 'saved'" || fail "the save state does not return to saved"
final=$(api GET /api/admin/overview "$chef")
node -e 'const s = JSON.parse(process.argv[1]).library.folders[0].snippets[0];
    process.exit(s.name === "Begrüßung am Empfang" && s.text === "Grüß Gott, schön, dass Sie da sind." ? 0 : 1)' \
    "$final" || fail "a confirmed change was lost: $final"
pass "the stale save gets the conflict message; both confirmed changes stay on the server"
quit_client

# --- The staff member's tray after one pass ------------------------------------------
PID=$STAFF_PID DEBUG_PORT=$STAFF_PORT HOME=$STAFF_HOME EXTRA_PIDS=
page "invoke('sync_now')" >/dev/null
wait_for 100 state_is "s.folders[0].snippets[0].name" "Begrüßung am Empfang" \
    || fail "one pass does not bring the change: $(state s.folders)"
make_target_active "$TARGET"
open_tray_menu
click_first_snippet_in_tray 05-staff-tray-changed
wait_for 100 paste_count_is 2 || fail "the tray inserts nothing after the change"
[ "$(paste_field 2 text)" = "Grüß Gott, schön, dass Sie da sind." ] \
    || fail "the tray inserts the old text: $(paste_field 2 text)"
pass "after one pass the staff tray inserts the new text"
quit_client
