#!/usr/bin/env bash
# Fields on a real desktop: a snippet with a date and a value to type in,
# picked in the tray menu, brings up the form in the window; what the user
# types there arrives in the target, filled and formatted. A snippet with the
# caret field leaves the caret where the field stood, so the next typed
# characters land there.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
PASTE_TARGET=$2
ARTIFACTS=${3:-.}

fresh_home
REPORT=$HOME/pastes.jsonl
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true,"user_name":"Anna Schmidt"}' \
    >"$DATA/config.json"
cat >"$DATA/library-cache.json" <<'JSON'
{"version":"1","folders":[{"id":"f1","name":"Briefe","snippets":[
 {"id":"s1","name":"Rückruf","html":"<b>⟦Datum⟧</b>: Rückruf zu Nr. <i>⟦Eingabe: Kundennummer⟧</i>","text":"⟦Datum⟧: Rückruf zu Nr. ⟦Eingabe: Kundennummer⟧"},
 {"id":"s2","name":"Anrede","html":"Sehr geehrte ⟦Schreibmarke⟧,<br>mit Grüßen ⟦Mein Name⟧","text":"Sehr geehrte ⟦Schreibmarke⟧,\nmit Grüßen ⟦Mein Name⟧"}]}]}
JSON
content_field() { node -e 'const c=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));console.log(c[process.argv[2]])' "$REPORT.content" "$1"; }
cursor_is() { [ "$(content_field cursor)" = "$1" ]; }
form_has_focus() { [ "$(page "document.activeElement.dataset.label || ''")" = '"Kundennummer"' ]; }

start_paste_target
start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer"
make_target_active "$TARGET"
today=$(date +%d.%m.%Y)

# --- From the tray: the form comes up, the typed value arrives -------------
wait_for 150 tray_icon_geometry || fail "the tray icon does not appear"
read -r ICON_W ICON_H ICON_X ICON_Y < <(tray_icon_geometry)
xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 1
wait_for 100 window_count_is 2 || fail "the tray menu does not open"
MENU=$(menu_window)
read -r MENU_W MENU_H MENU_X MENU_Y < <(window_geometry "$MENU")
xdotool mousemove $((MENU_X + 40)) $((MENU_Y + 12))
wait_for 100 window_count_is 3 || fail "the folder does not open as a submenu"
SUB=$(client_windows | while read -r id; do [ "$id" != "$MENU" ] && [ "$(window_geometry "$id" | cut -d' ' -f1)" -gt 64 ] && echo "$id"; done | head -1)
read -r SUB_W SUB_H SUB_X SUB_Y < <(window_geometry "$SUB")
xdotool mousemove $((SUB_X + 30)) $((SUB_Y + SUB_H / 4)) sleep 0.3 click 1
wait_for 100 main_window_visible || fail "the window does not come up for the form"
wait_for 100 form_has_focus || fail "the form does not show with its field focused"
paste_count_is 0 || fail "the snippet was pasted before its value was asked"
sleep 0.3
import -window root "$ARTIFACTS/fields-form.png"
xdotool windowactivate --sync "$(main_window_id)" >/dev/null 2>&1
xdotool type --delay 20 "K-4711"
xdotool key Return
wait_for 80 paste_count_is 1 || fail "the target receives nothing after the form"
main_window_hidden || fail "the window stays after the form's insert"
got_html=$(paste_field 1 html)
for part in "<b style=\"font-weight:bold\">$today</b>" '<i style="font-style:italic">K-4711</i>'; do
    [[ $got_html == *"$part"* ]] || fail "the pasted HTML lacks $part: $got_html"
done
[ "$(paste_field 1 text)" = "$today: Rückruf zu Nr. K-4711" ] || fail "the pasted text is $(paste_field 1 text)"
is_active "$TARGET" || fail "the target is not the active window after the insert"
pass "a tray insert asks for the value in the window and pastes it filled and formatted (see fields-form.png)"

# --- The caret field: the next typed characters land where it stood -------
xdotool key ctrl+a BackSpace
wait_for 100 cursor_is 0 || fail "the target cannot be emptied"
page "invoke('insert_html', {html: 'Sehr geehrte ⟦Schreibmarke⟧,<br>mit Grüßen ⟦Mein Name⟧', text: 'Sehr geehrte ⟦Schreibmarke⟧,\nmit Grüßen ⟦Mein Name⟧'})" >/dev/null \
    || fail "insert_html is refused"
wait_for 80 paste_count_is 2 || fail "the target receives nothing for the caret snippet"
# "Sehr geehrte " is 13 characters: the caret goes back over ",", the line break and "mit Grüßen Anna Schmidt".
wait_for 100 cursor_is 13 || fail "the caret stands at $(content_field cursor), not after \"Sehr geehrte \""
xdotool type --delay 20 "Frau Muster"
wait_for 100 cursor_is 24 || fail "the typed name does not arrive"
[ "$(content_field text)" = "$(printf 'Sehr geehrte Frau Muster,\nmit Grüßen Anna Schmidt')" ] \
    || fail "the target holds: $(content_field text)"
import -window "$TARGET" "$ARTIFACTS/fields-caret.png"
pass "after a snippet with the caret field the next typed characters land where it stood (see fields-caret.png)"

page "invoke('quit_app')" >/dev/null
wait "$PID"
kill "$TARGET_PID"
