#!/usr/bin/env bash
# The picker's key combination on a real desktop: the real client, the
# reporting text field as the application the user types in, xdotool as the
# user's keyboard. Ctrl+Alt+Space brings up the search over the target, a few
# letters and Enter paste into it, Escape and a second press give the focus
# back; the combination can be recorded anew or switched off; signed out it
# opens the sign-in form; held by another program it shows as unavailable
# and the client still starts.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
PASTE_TARGET=$2
GRAB_SHORTCUT=$3
ARTIFACTS=${4:-.}

fresh_home
REPORT=$HOME/pastes.jsonl
: >"$REPORT"
KEYS=$HOME/keys.jsonl # the keys that reach the target
: >"$KEYS"
mkdir -p "$DATA"
CONFIG='{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}'
printf '%s' "$CONFIG" >"$DATA/config.json"
cat >"$DATA/library-cache.json" <<'JSON'
{"version":"1","folders":[{"id":"f1","name":"Briefe","snippets":[
 {"id":"s1","name":"Gruß","html":"Mit freundlichen Grüßen","text":"Mit freundlichen Grüßen"},
 {"id":"s2","name":"Dank für die Anfrage","html":"<b>Vielen Dank</b> für Ihre Anfrage.","text":"Vielen Dank für Ihre Anfrage."}]},
 {"id":"f2","name":"Adressen","snippets":[
 {"id":"s3","name":"Anschrift","html":"Hauptstraße 1","text":"Hauptstraße 1"}]}]}
JSON

pastes() { wc -l <"$REPORT"; }
paste_count_is() { [ "$(pastes)" -eq "$1" ]; }
paste_text() { sed -n "${1}p" "$REPORT" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).text))'; }
active_window() { xdotool getactivewindow 2>/dev/null; }
is_active() { [ "$(active_window)" = "$1" ]; }
main_is_active() { main_window_visible && is_active "$(main_window_id)"; }
focus_in() { # the keyboard focus lies in window $1 or a child of it
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [ "$focus" = "$1" ] || xwininfo -tree -id "$1" | grep -q "^ *$(printf '0x%x' "$focus") "
}
focused_element() { page "document.hasFocus() ? (document.activeElement.id || document.activeElement.tagName) : ''"; }
search_has_focus() { [ "$(focused_element)" = '"search"' ]; }
press() { xdotool key --clearmodifiers "$1"; }
open_dialog() { # $1: how it is opened, for the failure
    page "(() => { openHotkeyDialog(); return true; })()" >/dev/null
    wait_for 100 page "document.querySelector('.hotkey-box') === document.activeElement || Promise.reject()" \
        || fail "the dialog does not open $1"
}
dialog_closed() { page "!document.querySelector('.overlay') || Promise.reject()"; }
target_got_key() { grep -qxF "{\"key\":\"$1\"}" "$KEYS"; }
# Resolves once the page has drawn what it shows now, for a screenshot.
page_drawn() { page "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))" >/dev/null; }
make_target_active() {
    xdotool windowactivate --sync "$TARGET" >/dev/null 2>&1
    wait_for 100 is_active "$TARGET" || fail "the target cannot be made the active window"
}

PASTE_TARGET_KEYS=$KEYS "$PASTE_TARGET" "$REPORT" >"$HOME/target.log" 2>&1 &
TARGET_PID=$!
trap 'kill $TARGET_PID ${GRABBER_PID:-} ${PID:-} 2>/dev/null' EXIT
wait_for 100 xdotool search --onlyvisible --name '^Einfügeziel$' || fail "the target program shows no window"
TARGET=$(xdotool search --onlyvisible --name '^Einfügeziel$' | head -1)
start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer"
wait_for 100 page "document.getElementById('search') ? true : Promise.reject()" || fail "the snippet browser is not drawn"
[ "$(page "invoke('get_hotkey').then((k) => k.hotkey + ' ' + k.active)")" = '"Ctrl+Alt+Space true"' ] \
    || fail "the default combination is not taken: $(page "invoke('get_hotkey')")"
main_window_hidden || fail "the window is visible at start although signed in"

# --- From the target: search, a few letters, Enter --------------------------
page "(() => { S.search = 'alt'; renderMain(); return true; })()" >/dev/null
make_target_active
press ctrl+alt+space
wait_for 100 main_window_visible || fail "Ctrl+Alt+Space does not bring up the window"
wait_for 100 main_is_active || fail "the window comes up without the focus"
wait_for 100 search_has_focus || fail "the search field has no focus but $(focused_element)"
[ "$(page "document.getElementById('search').value + '|' + S.search")" = '"|"' ] \
    || fail "the search is not empty: $(page "document.getElementById('search').value")"
xdotool type --delay 40 "dank"
wait_for 100 page "document.querySelector('.item.picked .item-title').textContent === 'Dank für die Anfrage' || Promise.reject()" \
    || fail "typing does not pick the snippet: $(page "document.querySelector('.item.picked') && document.querySelector('.item.picked').textContent")"
import -window root "$ARTIFACTS/picker-window.png"
press Return
wait_for 100 paste_count_is 1 || fail "Enter pastes nothing into the target"
[ "$(paste_text 1)" = "Vielen Dank für Ihre Anfrage." ] || fail "the target received $(paste_text 1)"
wait_for 100 main_window_hidden || fail "the window stays after the insert"
is_active "$TARGET" || fail "the target is not the active window after the insert"
pass "Ctrl+Alt+Space over the target, typing and Enter paste the snippet there (see picker-window.png)"

# --- Arrow keys pick the next hit ----------------------------------------------
press ctrl+alt+space
wait_for 100 search_has_focus || fail "the search field has no focus on the second call"
xdotool type --delay 40 "an"
wait_for 100 page "document.querySelectorAll('.item').length === 2 || Promise.reject()" || fail "\"an\" does not find two snippets"
press Down
press Return
wait_for 100 paste_count_is 2 || fail "↓ and Enter paste nothing"
[ "$(paste_text 2)" = "Hauptstraße 1" ] || fail "↓ and Enter pasted $(paste_text 2)"
pass "↓ moves to the next hit and Enter pastes that one"

# --- Escape and a second press give the focus back ----------------------------
make_target_active
press ctrl+alt+space
wait_for 100 main_is_active || fail "the window does not come up"
# Keys reach the page only once it has the focus, not when the window manager
# has made the window active.
wait_for 100 search_has_focus || fail "the search field has no focus before Escape"
press Escape
wait_for 100 main_window_hidden || fail "Escape does not hide the window"
wait_for 100 is_active "$TARGET" || fail "after Escape the target is not the active window"
wait_for 100 focus_in "$TARGET" || fail "after Escape the keyboard focus is not in the target"
press ctrl+alt+space
wait_for 100 main_is_active || fail "the window does not come up again"
# The program counts its window as focused once the page has the focus.
wait_for 100 search_has_focus || fail "the search field has no focus before the second press"
press ctrl+alt+space
wait_for 100 main_window_hidden || fail "a second press does not hide the focused window"
wait_for 100 is_active "$TARGET" || fail "after the second press the target is not the active window"
paste_count_is 2 || fail "Escape or the second press pasted something"
pass "Escape and a second press hide the window and the target has the focus again"

# --- Recording another combination, switching it off --------------------------
page "invoke('show_main_window')" >/dev/null
wait_for 100 main_is_active || fail "the window does not come up for the dialog"
page "(() => { openMenu(document.querySelector('[title=\"Menü\"]')); return true; })()" >/dev/null
wait_for 100 page "document.querySelector('.pop-hotkey .pop-detail').textContent === 'Strg+Alt+Leertaste' || Promise.reject()" \
    || fail "the menu does not show the combination: $(page "document.querySelector('.popover') && document.querySelector('.popover').textContent")"
page "(() => { document.querySelector('.pop-hotkey').click(); return true; })()" >/dev/null
wait_for 100 page "document.querySelector('.hotkey-box') === document.activeElement || Promise.reject()" \
    || fail "the dialog does not open ready to record"
xdotool keydown ctrl keydown alt
wait_for 100 page "document.querySelector('.hotkey-box').textContent === 'Strg+Alt+…' || Promise.reject()" \
    || fail "the dialog does not show the held keys: $(page "document.querySelector('.hotkey-box').textContent")"
page_drawn
import -window "$(main_window_id)" "$ARTIFACTS/hotkey-dialog.png"
xdotool keyup alt keyup ctrl
press Escape
wait_for 100 dialog_closed || fail "Escape does not close the dialog"
cmp -s <(printf '%s' "$CONFIG") "$DATA/config.json" || fail "cancelling changed config.json: $(cat "$DATA/config.json")"
main_window_visible || fail "Escape in the dialog hid the window"
open_dialog again
press ctrl+shift+k
wait_for 100 dialog_closed || fail "recording does not close the dialog"
grep -q '"hotkey": "Ctrl+Shift+K"' "$DATA/config.json" || fail "config.json lacks the new combination: $(cat "$DATA/config.json")"
page "invoke('hide_main')" >/dev/null
make_target_active
press ctrl+alt+space
# Given up by the client, the combination reaches the application in front.
wait_for 100 target_got_key Ctrl+Alt+Space || fail "the old combination does not reach the target: $(cat "$KEYS")"
main_window_hidden || fail "the old combination still brings up the window"
press ctrl+shift+k
wait_for 100 main_is_active || fail "the recorded combination does not bring up the window"
open_dialog "a third time"
press BackSpace
wait_for 100 dialog_closed || fail "Backspace does not close the dialog"
grep -q '"hotkey": ""' "$DATA/config.json" || fail "Backspace does not switch it off: $(cat "$DATA/config.json")"
page "invoke('hide_main')" >/dev/null
make_target_active
press ctrl+shift+k
wait_for 100 target_got_key Ctrl+Shift+K || fail "the switched-off combination does not reach the target: $(cat "$KEYS")"
main_window_hidden || fail "the switched-off combination still brings up the window"
page "invoke('set_hotkey', {hotkey: 'Ctrl+Alt+Space'})" >/dev/null || fail "set_hotkey refuses the default"
cmp -s <(printf '%s' "$CONFIG" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(JSON.stringify(JSON.parse(s),null,2)))') \
    "$DATA/config.json" || fail "back at the default config.json is not the written layout: $(cat "$DATA/config.json")"
pass "the dialog records a new combination, Escape cancels, Backspace switches it off (see hotkey-dialog.png)"

# --- Signed out: the sign-in form --------------------------------------------
page "logout().then(() => true)" >/dev/null
page "invoke('hide_main')" >/dev/null
make_target_active
press ctrl+alt+space
wait_for 100 main_is_active || fail "signed out, the combination does not bring up the window"
wait_for 100 page "document.activeElement.id === 'username' || Promise.reject()" \
    || fail "signed out, the sign-in form does not have the focus: $(focused_element)"
pass "signed out, the combination opens the sign-in form"
page "invoke('quit_app')" >/dev/null
wait "$PID"

# --- Held by another program: the client starts and says so -------------------
"$GRAB_SHORTCUT" >"$HOME/grab.log" 2>&1 &
GRABBER_PID=$!
wait_for 100 grep -q grabbed "$HOME/grab.log" || fail "the other program cannot grab Ctrl+Alt+Space"
start_client
wait_for 100 page "invoke('get_state')" || fail "the client does not start while the combination is held"
[ "$(page "invoke('get_hotkey').then((k) => [k.active, k.reason].join(' '))")" \
    = '"false Ein anderes Programm verwendet dieses Tastenkürzel bereits."' ] \
    || fail "the held combination is reported as $(page "invoke('get_hotkey')")"
wait_for 100 main_window_visible || fail "signed out, the window does not show at start"
page "(async () => { S.user = {username: 'test', isAdmin: false}; renderMain(); openMenu(document.querySelector('[title=\"Menü\"]')); return true; })()" >/dev/null
wait_for 100 page "document.querySelector('.pop-hotkey .pop-detail.warn').textContent ===
    'Strg+Alt+Leertaste – nicht verfügbar: Ein anderes Programm verwendet dieses Tastenkürzel bereits.' || Promise.reject()" \
    || fail "the menu does not show the combination as unavailable: $(page "document.querySelector('.popover').textContent")"
page_drawn
import -window "$(main_window_id)" "$ARTIFACTS/hotkey-unavailable.png"
pass "with the combination held elsewhere the client starts and the menu says why it is unavailable (see hotkey-unavailable.png)"
page "invoke('quit_app')" >/dev/null
wait "$PID"
