#!/usr/bin/env bash
# The real client's tray icon in a system tray: the icon is the blue bubble,
# left and right click open the menu (when the button is released) with the
# cached library as folder submenus, a double click shows no window (also when
# the menu's first item is an action the second click could hit), and
# "Beenden" ends the program.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
ARTIFACTS=${2:-.}

click_icon() { xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click "$@"; }
close_menus() {
    xdotool key Escape key Escape key Escape
    wait_for 100 window_count_is 1 || fail "the menu does not close"
}

fresh_home
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
cat >"$DATA/library-cache.json" <<'JSON'
{"version":"3","folders":[
 {"id":"f1","name":"Kunden & Partner","subfolders":[{"id":"f2","name":"Mahnungen"}],
  "snippets":[{"id":"s1","name":"Begrüßung","text":"Guten Tag","abbreviation":";gt"},{"id":"s2","name":"Abschied","text":"Tschüss"}]},
 {"id":"f3","name":"Intern"}]}
JSON
start_client

wait_for 150 tray_icon_geometry || fail "the tray icon does not appear"
sleep 1
read -r ICON_W ICON_H ICON_X ICON_Y < <(tray_icon_geometry)
import -window root -crop "${ICON_W}x${ICON_H}+${ICON_X}+${ICON_Y}" +repage "$ARTIFACTS/tray-icon.png"
blue=$(convert "$ARTIFACTS/tray-icon.png" -fuzz 3% -fill white -opaque 'rgb(37,99,235)' \
    -fill black +opaque white -format '%[fx:mean]' info:)
awk -v b="$blue" 'BEGIN { exit !(b > 0.15) }' || fail "the tray icon is not the blue bubble (blue share $blue)"
main_window_hidden || fail "the window is shown although a session is stored"
pass "the tray icon is shown (${ICON_W}x${ICON_H}, blue share $blue)"

# --- The menu opens when the button is released, not when it is pressed ---
xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) mousedown 1
sleep 0.7
window_count_is 1 || { xdotool mouseup 1; fail "the menu opens on the button press"; }
xdotool mouseup 1
wait_for 100 window_count_is 2 || fail "the menu does not open on the button release"
close_menus
pass "the menu opens on the release of the button, not on the press"

# --- Left click opens the menu; the first folder opens as a submenu ---------
click_icon 1
wait_for 100 window_count_is 2 || fail "a left click does not open the menu"
menu=$(menu_window)
[ -n "$menu" ] || fail "the menu window cannot be found"
read -r MENU_W MENU_H MENU_X MENU_Y < <(window_geometry "$menu")
xdotool mousemove $((MENU_X + 40)) $((MENU_Y + 12))
wait_for 100 window_count_is 3 || fail "the first folder does not open as a submenu"
sleep 0.5
import -window root "$ARTIFACTS/tray-menu.png"
pass "a left click opens the menu and a folder opens its submenu (see tray-menu.png)"
close_menus

# --- Right click opens it too; a double click shows no window -------------
click_icon 3
wait_for 100 window_count_is 2 || fail "a right click does not open the menu"
close_menus
pass "a right click opens the menu"

click_icon --repeat 2 --delay 80 1
sleep 1
main_window_hidden || fail "a double click shows the main window"
xdotool key Escape key Escape
pass "a double click has no action of its own"

# --- "Beenden", the menu's last item, ends the program with 0 ---------------
wait_for 100 window_count_is 1
click_icon 1
wait_for 100 window_count_is 2 || fail "the menu does not open again"
xdotool mousemove $((MENU_X + 40)) $((MENU_Y + MENU_H - 10)) sleep 0.3 click 1
for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "\"Beenden\" does not end the program"
wait "$PID"
code=$?
[ "$code" -eq 0 ] || fail "\"Beenden\" ends the program with code $code"
pass "\"Beenden\" ends the program with code 0"

# --- A double click on a menu that starts with an action ---------------------
# Signed out, the first item is "Anmelden …", which would show the window if
# the second click of a double click landed on it.
fresh_home
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":null,"pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
start_client
wait_for 150 tray_icon_geometry || fail "the tray icon does not appear for a signed-out user"
wait_for 150 page "invoke('hide_main')" || fail "the page does not answer"
wait_for 100 main_window_hidden || fail "hide_main does not hide the window"
read -r ICON_W ICON_H ICON_X ICON_Y < <(tray_icon_geometry)
click_icon --repeat 2 --delay 80 1
sleep 1
main_window_hidden || fail "a double click on a menu starting with \"Anmelden …\" shows the main window"
xdotool key Escape key Escape
pass "a double click also has no action when the first item is \"Anmelden …\""
kill "$PID"
wait "$PID" 2>/dev/null || true
