#!/usr/bin/env bash
# End to end from an empty server, everything through the window as people
# do it: the administrator signs in with the start password the server
# printed, sets an own one, creates a department, a staff account and a
# folder with a formatted snippet, shares the folder and presses "Fertig".
# The staff member then signs in on a client of their own, sets an own
# password, and the snippet arrives in the target program from the tray menu,
# from a click in the window, from the keyboard picker and from the quick
# picker's Ctrl+Alt+Space, formatted and as text. Screenshots of each step go
# to ARTIFACTS.
set -uo pipefail
source "$(dirname "$0")/../desktop/lib.sh"
source "$(dirname "$0")/lib.sh"
PASTE_TARGET=$3
begin_scenario "$1" "$2" "$4"

# --- An empty server makes up the first administrator's start password -------
ADMIN_PASSWORD='' start_server
start_password=$(sed -n 's/^  Startpasswort: //p' "$SERVER_DIR/server.log" | head -1)
[ -n "$start_password" ] || fail "the server prints no start password: $(cat "$SERVER_DIR/server.log")"

# --- First start: the sign-in form ---------------------------------------------
start_client
wait_for 150 main_window_visible || fail "the first start shows no window"
ui_until "!!q('#username') && document.activeElement === q('#username')" \
    || fail "the window does not show the sign-in form: $(page_text)"
ui "fill('#username', 'chef') && fill('#password', '$start_password') && (q('details.advanced').open = true)
    && fill('#server', '$BASE/')" >/dev/null
shot 01-sign-in
doc_shot sign-in
ui "click('form.login button[type=submit]')" >/dev/null
ui_until "text('.login h2') === 'Neues Passwort festlegen'" || fail "no forced password form: $(page_text)"
ui_until "!q('#current') && document.activeElement === q('#new1')" || fail "the forced form asks for the current password"
shot 02-forced-password
ui "fill('#new1', 'Chefs-Passwort-2') && fill('#new2', 'Chefs-Passwort-2') && click('form.login button[type=submit]')" \
    >/dev/null
ui_until "!!byText('.topbar .btn', 'Verwalten')" || fail "no main view after the password change: $(page_text)"
[ "$(sign_in chef "$start_password")" = undefined ] || fail "the start password still signs in"
chef=$(sign_in chef Chefs-Passwort-2)
[ "${#chef}" -gt 10 ] || fail "the new password does not sign in"
pass "the administrator signs in with the printed start password and must set an own one"

# --- A department --------------------------------------------------------------
ui "click('.topbar .btn', 'Verwalten')" >/dev/null
ui_until "!!byText('.tab', 'Abteilungen')" || fail "the administration does not open: $(page_text)"
ui "click('.tab', 'Abteilungen')" >/dev/null
ui_until "!!byText('.btn', '+ Abteilung')" || fail "no departments tab"
ui "click('.btn', '+ Abteilung')" >/dev/null
dialog_open "Neue Abteilung" || fail "no dialog for a new department"
ui "fill('.modal input', 'Empfang') && click('.modal .btn.primary')" >/dev/null
ui_until "byText('.folder-row .f-name', 'Empfang')?.closest('.folder-row').classList.contains('selected')" \
    || fail "the department is not listed: $(page_text)"
pass "a department is created in the departments tab"

# --- A staff account with a generated start password ----------------------------
ui "click('.tab', 'Mitarbeiter')" >/dev/null
ui_until "!!byText('.btn', '+ Mitarbeiter anlegen')" || fail "no staff tab"
ui "click('.btn', '+ Mitarbeiter anlegen')" >/dev/null
dialog_open "Neuer Mitarbeiter" || fail "no dialog for a new account"
ui "fill('.modal input[placeholder=\"z. B. Anna Schmidt\"]', 'Anna Bäcker') && click('.modal .checklist input')" >/dev/null
[ "$(ui "q('.modal input[placeholder=\"z. B. Anna.Schmidt\"]').value")" = '"Anna.Baecker"' ] \
    || fail "the user name proposed is $(ui "q('.modal input[placeholder=\"z. B. Anna.Schmidt\"]').value")"
shot 03-new-account
ui "click('.modal .btn.primary')" >/dev/null
dialog_open "Mitarbeiter angelegt" || fail "no hand-over dialog: $(page_text)"
creds=$(ui "text('.creds')")
anna_start=$(node -e 'console.log(JSON.parse(process.argv[1]).match(/Startpasswort: (\S+)/)[1])' "$creds")
[[ $creds == *"Server: $BASE"*"Benutzername: Anna.Baecker"* ]] || fail "the hand-over dialog shows $creds"
shot 04-hand-over
doc_shot admin-hand-over
ui "click('.modal .btn', 'Schließen')" >/dev/null
ui_until "!q('.modal') && !!byText('.table td', 'Empfang')" || fail "the account is not listed with its department"
pass "a staff account is created with a start password shown once and the department ticked"

# --- A folder with a formatted snippet, shared with the department -------------
ui "click('.tab', 'Bausteine & Freigaben')" >/dev/null
ui_until "!!byText('.btn', '+ Ordner')" || fail "no library tab"
ui "click('.btn', '+ Ordner')" >/dev/null
dialog_open "Neuer Ordner" || fail "no dialog for a new folder"
ui "fill('.modal input', 'Briefe') && click('.modal .btn.primary')" >/dev/null
ui_until "!!byText('.folder-row.selected .f-name', 'Briefe')" || fail "the folder is not listed"
ui "click('.btn', '+ Baustein')" >/dev/null
ui_until "!!q('.snip-editor .editor')" || fail "no snippet editor"
ui "fill('.snip-editor input[placeholder=\"Name des Bausteins\"]', 'Begrüßung')" >/dev/null
# The text is typed on the keyboard, the first words in bold with Ctrl+B.
xdotool windowactivate --sync "$(main_window_id)" >/dev/null 2>&1
ui "q('.editor').focus() || true" >/dev/null
xdotool key --clearmodifiers ctrl+b type --delay 30 'Guten Tag'
xdotool key --clearmodifiers ctrl+b type --delay 30 ', willkommen bei uns.'
saved_html="<b>Guten Tag</b>, willkommen bei uns."
ui_until "S.saveState === 'saved' && lib().folders[0].snippets[0].html === '$saved_html'" \
    || fail "the formatted snippet is not saved: $(ui "lib().folders[0].snippets[0].html + ' / ' + S.saveState")"
ui "qa('.sharebox').find((b) => text('.sharebox-title') && b.querySelector('.sharebox-title').textContent
    === 'Ordner „Briefe“ freigeben für').querySelector('input').click() || true" >/dev/null
ui_until "text('.folder-row.selected .badge') === '👥 1'" || fail "the folder shows no share: $(page_text)"
shot 05-admin-library
doc_shot admin-library
overview=$(api GET /api/admin/overview "$chef")
node -e 'const o = JSON.parse(process.argv[1]);
    const f = o.library.folders[0], d = o.departments[0], u = o.users.find((x) => x.username === "Anna.Baecker");
    const ok = f.name === "Briefe" && f.snippets[0].name === "Begrüßung" && f.snippets[0].html === process.argv[2]
        && f.snippets[0].text === "Guten Tag, willkommen bei uns." && d.name === "Empfang"
        && d.memberIds.includes(u.id) && JSON.stringify(d.shares) === JSON.stringify([{ type: "folder", id: f.id }]);
    process.exit(ok ? 0 : 1)' "$overview" "$saved_html" || fail "the server holds $overview"
ui "click('.topbar .btn', 'Fertig')" >/dev/null
ui_until "S.mode === 'use' && text('.item-title') === 'Begrüßung' && text('.folder-row.selected .f-name') === 'Briefe'" \
    || fail "\"Fertig\" does not show the library: $(page_text)"
shot 06-admin-done
pass "a shared folder with a snippet typed in bold is saved on the server; \"Fertig\" shows it"
quit_client

# --- The staff member on a computer of their own --------------------------------
fresh_home
REPORT=$HOME/pastes.jsonl
start_paste_target
start_client
wait_for 150 main_window_visible || fail "the staff client's first start shows no window"
form_sign_in Anna.Baecker "$anna_start"
ui_until "text('.login h2') === 'Neues Passwort festlegen'" || fail "the staff member is not asked for a password"
ui "fill('#new1', 'Annas-Passwort-1') && fill('#new2', 'Annas-Passwort-1') && click('form.login button[type=submit]')" \
    >/dev/null
ui_until "text('.item-title') === 'Begrüßung'" || fail "the staff member's window does not list the snippet: $(page_text)"
wait_for 100 state_is "s.status + '|' + s.folders.map(f => f.name + ':' + f.snippets.map(x => x.name)).join()" \
    "ok|Briefe:Begrüßung" || fail "one pass does not bring the shared folder: $(state s)"
[ "$(ui "text('#status .muted')")" = '"Anna Bäcker"' ] || fail "the status bar does not name the staff member"
shot 07-staff-window
pass "the staff member signs in, sets an own password and sees the shared folder after one pass"

# Checks the n-th paste: the formatted snippet as HTML and as text.
check_paste() {
    wait_for 100 paste_count_is "$1" || fail "$2: nothing arrives in the target"
    local html
    html=$(paste_field "$1" html)
    [[ $html == *'<b style="font-weight:bold">Guten Tag</b>, willkommen bei uns.'* ]] \
        || fail "$2: the target receives the HTML $html"
    [ "$(paste_field "$1" text)" = "Guten Tag, willkommen bei uns." ] \
        || fail "$2: the target receives the text $(paste_field "$1" text)"
    wait_for 100 is_active "$TARGET" || fail "$2: the target is not the active window afterwards"
}

# --- From the tray menu ----------------------------------------------------------
xdotool windowactivate --sync "$(main_window_id)" key Escape
wait_for 100 main_window_hidden || fail "Escape does not hide the window"
make_target_active "$TARGET"
open_tray_menu
click_first_snippet_in_tray 08-staff-tray tray-menu
check_paste 1 "tray"
main_window_hidden || fail "the tray insert shows the window"
import -window "$TARGET" "$ARTIFACTS/09-target-after-tray.png"
pass "the snippet clicked in the tray arrives in the target, formatted and as text"

# --- Clicked in the window ---------------------------------------------------------
make_target_active "$TARGET"
timeout 10 "$SATZWERK" >/dev/null 2>&1 || fail "the second start does not end with 0"
wait_for 100 main_window_visible || fail "the second start does not show the window"
mouse_click_element '.item'
check_paste 2 "window"
main_window_hidden || fail "an insert from the window does not hide it"
pass "the snippet clicked in the window arrives in the target and the window hides"

# --- The keyboard picker -------------------------------------------------------------
make_target_active "$TARGET"
timeout 10 "$SATZWERK" >/dev/null 2>&1 || fail "the second start does not end with 0"
wait_for 100 main_window_visible || fail "the second start does not show the window"
wait_for 100 is_active "$(main_window_id)" || fail "the window does not become active"
xdotool key --clearmodifiers ctrl+f type --delay 40 'willk'
ui_until "q('#search').value === 'willk' && qa('.item').length === 1" || fail "typing does not search: $(page_text)"
xdotool key Down
ui_until "!!q('.item.picked')" || fail "↓ highlights no snippet"
shot 10-staff-picker
doc_shot keyboard-picker
xdotool key Return
check_paste 3 "keyboard picker"
main_window_hidden || fail "an insert from the keyboard picker does not hide the window"
pass "typing, ↓ and Enter in the window insert the snippet"

# --- The quick picker: Ctrl+Alt+Space over the target program ----------------------
make_target_active "$TARGET"
xdotool key --clearmodifiers ctrl+alt+space
wait_for 100 main_window_visible || fail "Ctrl+Alt+Space does not bring up the window"
wait_for 100 is_active "$(main_window_id)" || fail "the picker's window does not become active"
ui_until "document.activeElement === q('#search') && q('#search').value === ''" \
    || fail "the picker does not put the focus into an empty search field: $(page_text)"
xdotool type --delay 40 'tag'
ui_until "qa('.item').length === 1" || fail "typing into the picker finds nothing: $(page_text)"
xdotool key Down Return
check_paste 4 "quick picker"
main_window_hidden || fail "an insert from the quick picker does not hide the window"
pass "Ctrl+Alt+Space over the target, a few letters, ↓ and Enter insert the snippet there"
quit_client
