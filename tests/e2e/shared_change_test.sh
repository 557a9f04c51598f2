#!/usr/bin/env bash
# End to end for a member of staff: the administrator sets up a department,
# an account and a shared folder; the staff member signs in with the start
# password, is asked for an own one (tray), sets it, and the next pass brings
# exactly the shared folder into the client and the tray. The administrator
# then changes the shared snippet while the staff client runs: its next
# regular pass, within a minute, brings the new text into client, cache and
# tray. Screenshots of each step go to ARTIFACTS.
set -uo pipefail
source "$(dirname "$0")/../desktop/lib.sh"
source "$(dirname "$0")/lib.sh"
begin_scenario "$@"

library() { # NAME TEXT of the shared snippet
    echo "[{\"id\":\"f1\",\"name\":\"Empfang\",\"subfolders\":[],\"snippets\":[{\"id\":\"s1\",\"name\":\"$1\",
        \"html\":\"<b>$2</b>\",\"text\":\"$2\"}]},{\"id\":\"f2\",\"name\":\"Intern\",\"subfolders\":[],\"snippets\":[]}]"
}

# --- The administrator sets up department, account and share -----------------
start_server
chef=$(sign_in chef ein-langes-passwort)
team=$(api POST /api/admin/departments "$chef" '{"name":"Empfang"}' | json .id)
anna=$(api POST /api/admin/users "$chef" \
    '{"username":"anna","displayName":"Anna Berg","password":"Start-Passwort-1"}' | json .id)
save_library "$chef" "$(library Begrüßung 'Guten Tag')" || fail "the library could not be saved"
api PATCH "/api/admin/departments/$team" "$chef" \
    "{\"memberIds\":[\"$anna\"],\"shares\":[{\"type\":\"folder\",\"id\":\"f1\"}]}" | grep -q '"ok":true' \
    || fail "the department could not be changed"

# --- The staff member signs in with the start password ------------------------
start_client
wait_for 150 main_window_visible || fail "the first start shows no window"
page_sign_in anna Start-Passwort-1
wait_for 100 state_is s.status password || fail "the start password is not reported: $(state s.status)"
page "invoke('hide_main')" >/dev/null
open_tray_menu
shot 01-staff-start-password
close_tray_menu
answer=$(page "invoke('get_state').then(s => fetch('$BASE/api/me/password', {method: 'POST',
    headers: {'Content-Type': 'application/json', Authorization: 'Bearer ' + s.token},
    body: JSON.stringify({currentPassword: 'Start-Passwort-1', newPassword: 'Annas-Passwort-1'})})).then(r => r.status)")
[ "$answer" = 200 ] || fail "changing the start password answers $answer"
page "invoke('sync_now')" >/dev/null
wait_for 100 state_is "s.status + '|' + s.folders.map(f => f.name + ':' + f.snippets.map(x => x.name)).join()" \
    "ok|Empfang:Begrüßung" || fail "the shared folder did not arrive: $(state s)"
open_tray_menu
first_row_is_folder || fail "the tray does not list the shared folder"
shot 02-staff-tray
close_tray_menu
pass "after the own password one pass brings exactly the shared folder into client and tray"

# --- The administrator changes the shared snippet while the client runs --------
save_library "$chef" "$(library 'Begrüßung neu' 'Grüß Gott')" || fail "the change could not be saved"
changed=$(date +%s)
wait_for 900 state_is "s.folders[0].snippets[0].name" "Begrüßung neu" \
    || fail "the change did not arrive with the next regular pass: $(state s)"
seconds=$(($(date +%s) - changed))
[ "$seconds" -le 75 ] || fail "the change took $seconds s to arrive"
grep -q 'Grüß Gott' "$DATA/library-cache.json" || fail "the cache file does not hold the change"
open_tray_menu
first_row_is_folder || fail "the tray does not list the folder after the change"
shot 03-staff-tray-changed
close_tray_menu
pass "the administrator's change arrives in client, cache and tray with the next pass (${seconds} s)"

page "invoke('quit_app')" >/dev/null
wait "$PID"
code=$?
PID=
[ "$code" -eq 0 ] || fail "quit_app ends with code $code"
