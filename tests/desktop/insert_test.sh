#!/usr/bin/env bash
# Inserting into another application on a real desktop: the real client, a
# rich text field of our own that reports each paste (HTML and text), openbox
# as the window manager. Covers the page's insert_html, the tray menu, our own
# window and a dock window in front, copy_html's formats, two quick inserts,
# hiding unless pinned, and that the target really gets the focus.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
PASTE_TARGET=$2
ARTIFACTS=${3:-.}

fresh_home
REPORT=$HOME/pastes.jsonl
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
cat >"$DATA/library-cache.json" <<'JSON'
{"version":"1","folders":[{"id":"f1","name":"Briefe","snippets":[
 {"id":"s1","name":"Gruß","html":"<b>Fett</b>, <i>kursiv</i> und <a href=\"https://example.org/\">ein Link</a>","text":"Fett, kursiv und ein Link"},
 {"id":"s2","name":"Dank","html":"Vielen Dank","text":"Vielen Dank"}]}]}
JSON

focus_owner_is_target() {
    # The keyboard focus lies in the target's window (or a child of it).
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [ "$focus" = "$TARGET" ] || xwininfo -tree -id "$TARGET" | grep -q "^ *$(printf '0x%x' "$focus") "
}
insert_from_page() { # html text
    page "invoke('insert_html', {html: $(node -e 'console.log(JSON.stringify(process.argv[1]))' "$1"), text: $(node -e 'console.log(JSON.stringify(process.argv[1]))' "$2")})"
}

start_paste_target
start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer"
make_target_active "$TARGET"

# --- Insert from the window: hides it, activates the target, pastes -------
page "invoke('show_main_window')" >/dev/null
wait_for 100 main_window_visible || fail "show_main_window does not show the window"
wait_for 100 is_active "$(main_window_id)" || fail "our window does not become the active window"
html='<b>Fett</b>, <i>kursiv</i> und <a href="https://example.org/">ein Link</a>'
insert_from_page "$html" "Fett, kursiv und ein Link" >/dev/null || fail "insert_html is refused"
wait_for 80 paste_count_is 1 || fail "the target receives nothing after insert_html"
main_window_hidden || fail "an insert from the window does not hide it"
is_active "$TARGET" || fail "the target is not the active window after the insert"
focus_owner_is_target || fail "the target does not hold the keyboard focus after the insert"
got_html=$(paste_field 1 html)
for part in '<b style="font-weight:bold">Fett</b>' '<i style="font-style:italic">kursiv</i>' \
    '<a href="https://example.org/">ein Link</a>' '<div>'; do
    [[ $got_html == *"$part"* ]] || fail "the pasted HTML lacks $part: $got_html"
done
[ "$(paste_field 1 text)" = "Fett, kursiv und ein Link" ] || fail "the pasted text differs: $(paste_field 1 text)"
sleep 0.3
import -window "$TARGET" "$ARTIFACTS/insert-target.png"
pass "insert_html hides the window and pastes HTML and text into the target (see insert-target.png)"

# --- Pinned: the window stays visible and the target still receives -------
page "invoke('set_pinned', {on: true})" >/dev/null
page "invoke('show_main_window')" >/dev/null
wait_for 100 is_active "$(main_window_id)" || fail "the pinned window does not become the active window"
insert_from_page "<i>Angeheftet</i>" "Angeheftet" >/dev/null || fail "insert_html is refused while pinned"
wait_for 80 paste_count_is 2 || fail "the target receives nothing while the window is pinned"
[ "$(paste_field 2 text)" = "Angeheftet" ] || fail "the pinned insert pastes $(paste_field 2 text)"
sleep 0.3
main_window_visible || fail "an insert hides the pinned window"
pass "while pinned the window stays and the target still receives the paste"
page "invoke('set_pinned', {on: false})" >/dev/null
page "invoke('hide_main')" >/dev/null
wait_for 100 main_window_hidden || fail "hide_main does not hide the window"

# --- A dock window in front leaves the target as it was --------------------
# A second field declared a dock: the watcher must pass over it.
"$PASTE_TARGET" "$HOME/dock.jsonl" "Leiste" >/dev/null 2>&1 &
DOCK_PID=$!
wait_for 100 xdotool search --onlyvisible --name '^Leiste$' || fail "the dock stand-in shows no window"
DOCK=$(xdotool search --onlyvisible --name '^Leiste$' | head -1)
xprop -id "$DOCK" -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DOCK
make_target_active "$TARGET"
make_target_active "$DOCK"
insert_from_page "Hinter der Leiste" "Hinter der Leiste" >/dev/null || fail "insert_html is refused"
wait_for 80 paste_count_is 3 || fail "the target receives nothing when a dock window was in front"
[ ! -s "$HOME/dock.jsonl" ] || fail "the dock window received the paste"
is_active "$TARGET" || fail "the target is not brought back from behind the dock window"
pass "with a dock window in front the insert still goes into the target"
kill "$DOCK_PID"

# --- From the tray menu ------------------------------------------------------
newest_menu() { # the menu window that was not there before
    comm -13 <(printf '%s\n' "$@" | sort) <(client_windows) | head -1
}
make_target_active "$TARGET"
wait_for 150 tray_icon_geometry || fail "the tray icon does not appear"
read -r ICON_W ICON_H ICON_X ICON_Y < <(tray_icon_geometry)
before=$(client_windows)
xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 1
wait_for 100 window_count_is 2 || fail "the tray menu does not open"
MENU=$(newest_menu $before)
read -r MENU_W MENU_H MENU_X MENU_Y < <(window_geometry "$MENU")
# The first item is the folder "Briefe"; its submenu lists "Gruß" then "Dank".
xdotool mousemove $((MENU_X + 40)) $((MENU_Y + 12))
wait_for 100 window_count_is 3 || fail "the folder does not open as a submenu"
SUB=$(newest_menu $before "$MENU")
read -r SUB_W SUB_H SUB_X SUB_Y < <(window_geometry "$SUB")
item_height=$((SUB_H / 2))
xdotool mousemove $((SUB_X + 30)) $((SUB_Y + item_height + item_height / 2)) sleep 0.3 click 1
wait_for 80 paste_count_is 4 || fail "the target receives nothing after a tray insert"
[ "$(paste_field 4 text)" = "Vielen Dank" ] || fail "the tray insert pastes $(paste_field 4 text)"
is_active "$TARGET" || fail "the target is not the active window after the tray insert"
main_window_hidden || fail "a tray insert shows the window"
pass "a snippet from the tray menu is pasted into the target"

# --- copy_html: the offered formats -------------------------------------------
targets() { xclip -o -selection clipboard -t TARGETS 2>/dev/null; }
page "invoke('copy_html', {html: '<b>x</b>', text: 'nur Text', plain: true})" >/dev/null || fail "copy_html is refused"
offered=$(targets)
grep -qx 'UTF8_STRING' <<<"$offered" || fail "plain copy offers no text: $offered"
grep -q 'html' <<<"$offered" && fail "plain copy offers HTML: $offered"
[ "$(xclip -o -selection clipboard)" = "nur Text" ] || fail "plain copy holds $(xclip -o -selection clipboard)"
page "invoke('copy_html', {html: '<b>x</b>', text: 'x', plain: false})" >/dev/null || fail "copy_html is refused"
offered=$(targets)
grep -qx 'text/html' <<<"$offered" || fail "formatted copy offers no text/html: $offered"
grep -qx 'UTF8_STRING' <<<"$offered" || fail "formatted copy offers no text: $offered"
[ "$(xclip -o -selection clipboard -t text/html)" = '<div><b style="font-weight:bold">x</b></div>' ] \
    || fail "the HTML on the clipboard is $(xclip -o -selection clipboard -t text/html)"
[ "$(paste_count_is 4 && echo same)" = same ] || fail "copy_html sent a keystroke"
pass "copy_html offers text alone when plain, text and text/html otherwise, and pastes nothing"

# --- Two inserts 50 ms apart arrive both, in order -----------------------------
make_target_active "$TARGET"
page "invoke('insert_html', {html: '<b>Erster</b>', text: 'Erster'})
      .then(() => new Promise((r) => setTimeout(r, 50)))
      .then(() => invoke('insert_html', {html: '<i>Zweiter</i>', text: 'Zweiter'}))" >/dev/null \
    || fail "two quick inserts are refused"
wait_for 80 paste_count_is 6 || fail "of two quick inserts only $(($(pastes) - 4)) arrived"
[ "$(paste_field 5 text)/$(paste_field 6 text)" = "Erster/Zweiter" ] \
    || fail "two quick inserts arrive as $(paste_field 5 text)/$(paste_field 6 text)"
pass "two inserts 50 ms apart arrive as both snippets in order"

page "invoke('quit_app')" >/dev/null
wait "$PID"

# --- A Wayland session: the snippet waits on the clipboard, told once ------
# The client cannot reach Wayland applications there; it must not type into
# whatever X11 window happens to be in front.
make_target_active "$TARGET"
WAYLAND_DISPLAY=satzwerk-test-no-such-display QT_QPA_PLATFORM=xcb start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer in a Wayland session"
notice='"Der Baustein liegt in der Zwischenablage. Mit Strg+V fügst du ihn ein."'
page "(async () => {
    window.hints = [];
    listen('paste-hint', (m) => hints.push(m));
    await invoke('insert_html', {html: '<b>Wayland</b>', text: 'Wayland'});
})()" >/dev/null || fail "insert_html is refused in a Wayland session"
wait_for 100 main_window_visible || fail "the window does not come up to show the notice"
[ "$(page "document.getElementById('toast').hidden ? '' : document.getElementById('toast').textContent")" = "$notice" ] \
    || fail "the page does not show the notice"
import -window root "$ARTIFACTS/paste-hint.png"
hints=$(page "invoke('insert_html', {html: '<i>Noch einmal</i>', text: 'Noch einmal'})
    .then(() => new Promise((r) => setTimeout(r, 500))).then(() => hints)") \
    || fail "a second insert_html is refused in a Wayland session"
[ "$hints" = "[$notice]" ] || fail "the page is told $hints"
wait_for 100 main_window_hidden || fail "a later insert from the window does not hide it"
[ "$(xclip -o -selection clipboard -t text/html)" = '<div><i style="font-style:italic">Noch einmal</i></div>' ] \
    || fail "the clipboard holds $(xclip -o -selection clipboard -t text/html)"
paste_count_is 6 || fail "a keystroke was typed in a Wayland session"
pass "in a Wayland session inserts leave the snippet on the clipboard and the page says so once"
page "invoke('quit_app')" >/dev/null
wait "$PID"
kill "$TARGET_PID"
