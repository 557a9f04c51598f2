#!/usr/bin/env bash
# Inserting on desks as users have them, with the real client and the
# reporting text field (which also reports every key it receives), on Xorg
# with the dummy driver (`with-desktop --xorg`): no system tray, two keyboard
# layouts with either active, Shift held through the insert, a terminal, a
# target that closed before the insert, and the picker's shortcut pressed
# right after an insert.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
PASTE_TARGET=$2
XKB_STATE=$3
ARTIFACTS=${4:-.}

fresh_home
REPORT=$HOME/pastes.jsonl
KEYS=$HOME/keys.jsonl
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
printf '{"version":"1","folders":[]}' >"$DATA/library-cache.json"
setxkbmap -layout us

# The keys the field received since the last `: >"$KEYS"`, blank-separated.
keys_received() { node -e 'const l=require("fs").readFileSync(process.argv[1],"utf8").split("\n").filter(Boolean);console.log(l.map(s=>JSON.parse(s).key).join(" "))' "$1"; }
insert() { # text
    page "invoke('insert_html', {html: '<b>$1</b>', text: '$1'})" >/dev/null || fail "insert_html \"$1\" is refused"
}
# What the core told the page since start: paste-hint and paste-error texts.
told() { page "window.told"; }
told_is() { [ "$(told)" = "$1" ]; }
group_is() { [ "$("$XKB_STATE" group)" = "$1" ]; }

export PASTE_TARGET_KEYS=$KEYS
start_paste_target
trap 'kill $TARGET_PID ${TERMINAL_PID:-} ${PID:-} 2>/dev/null' EXIT

# --- No system tray: the window shows, signed in and unpinned as it is ----
start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer"
page "(() => { window.told = []; listen('paste-hint', (m) => told.push(m)); listen('paste-error', (m) => told.push('Fehler: ' + m)); return true; })()" >/dev/null
wait_for 100 main_window_visible || fail "without a system tray the client shows no window"
wait_for 100 page "(document.querySelector('.core-notice') || {}).textContent.includes('keinen Infobereich') || Promise.reject()" \
    || fail "the window does not say that the tray is missing"
sleep 0.3
import -window root "$ARTIFACTS/no-tray.png"
pass "without a system tray the window shows and says how to reach the program (see no-tray.png)"
page "invoke('hide_main')" >/dev/null
wait_for 100 main_window_hidden || fail "hide_main does not hide the window"

# --- The v of the active layout, never another letter ---------------------
# us,dvorak with Dvorak active: the us v key types k there. de,neo with
# German active: the lowest key carrying v in any layout is German w.
# us,ru with Russian active: Russian has no v.
count=0
for layout in "us,us ,dvorak 1" "de,de ,neo 0" "de,de ,neo 1" "us,ru , 1"; do
    read -r layouts variants group <<<"$layout"
    setxkbmap -layout "$layouts" -variant "$variants" || fail "setxkbmap refuses $layouts $variants"
    "$XKB_STATE" lock "$group"
    wait_for 100 group_is "$group" || fail "group $group of $layouts cannot be made active"
    make_target_active "$TARGET"
    : >"$KEYS"
    count=$((count + 1))
    insert "Layout $count"
    wait_for 100 paste_count_is "$count" || fail "$layouts ($variants) with group $group: nothing is pasted, the target received: $(keys_received "$KEYS")"
    [ "$(paste_field "$count" text)" = "Layout $count" ] || fail "$layouts: the target received $(paste_field "$count" text)"
    [ "$(keys_received "$KEYS")" = "Ctrl+V" ] || fail "$layouts ($variants) with group $group: the target received the keys $(keys_received "$KEYS")"
    group_is "$group" || fail "$layouts: after the insert group $("$XKB_STATE" group) is active, not $group"
done
setxkbmap -layout us
"$XKB_STATE" lock 0
pass "with two layouts, either active, the target receives Ctrl+V and the layout stays as it was"

# --- Shift held through the insert ------------------------------------------
make_target_active "$TARGET"
xdotool keydown shift
: >"$KEYS"
count=$((count + 1))
insert "Umschalt"
wait_for 100 paste_count_is "$count" || fail "with Shift held nothing is pasted; the target received $(keys_received "$KEYS")"
[ "$(keys_received "$KEYS")" = "Ctrl+V" ] || fail "with Shift held the target received $(keys_received "$KEYS")"
"$XKB_STATE" down 50 || fail "the user's Shift is no longer down after the insert"
xdotool keyup shift
pass "with Shift held the target receives a plain Ctrl+V and Shift is still down afterwards"

# --- A terminal gets its own paste combination ----------------------------
PASTE_TARGET_CLASS=konsole PASTE_TARGET_KEYS=$HOME/terminal-keys.jsonl \
    "$PASTE_TARGET" "$HOME/terminal.jsonl" "Terminal" >/dev/null 2>&1 &
TERMINAL_PID=$!
wait_for 100 xdotool search --onlyvisible --name '^Terminal$' || fail "the terminal stand-in shows no window"
TERMINAL=$(xdotool search --onlyvisible --name '^Terminal$' | head -1)
make_target_active "$TERMINAL"
insert "Im Terminal"
wait_for 100 grep -q 'Im Terminal' "$HOME/terminal.jsonl" \
    || fail "the terminal does not paste; it received $(keys_received "$HOME/terminal-keys.jsonl")"
[ "$(keys_received "$HOME/terminal-keys.jsonl")" = "Ctrl+Shift+V" ] \
    || fail "the terminal received $(keys_received "$HOME/terminal-keys.jsonl")"
pass "a terminal's window receives Ctrl+Shift+V"

# --- The target closed before the insert: no keystroke anywhere -----------
make_target_active "$TERMINAL"
page "invoke('show_main_window')" >/dev/null
wait_for 100 is_active "$(main_window_id)" || fail "our window does not become the active window"
kill "$TERMINAL_PID"
wait "$TERMINAL_PID" 2>/dev/null
wait_for 100 sh -c "! xdotool search --onlyvisible --name '^Terminal\$'" || fail "the terminal stand-in does not close"
: >"$KEYS"
terminal_keys_before=$(keys_received "$HOME/terminal-keys.jsonl")
insert "Ins Leere"
wait_for 100 told_is '["Das Zielfenster ließ sich nicht nach vorn holen. Der Baustein liegt in der Zwischenablage – mit Strg+V fügst du ihn ein."]' \
    || fail "the page is not told that the snippet waits on the clipboard: $(told)"
wait_for 100 main_window_visible || fail "the window does not come up with the message"
import -window root "$ARTIFACTS/target-closed.png"
[ -z "$(keys_received "$KEYS")" ] || fail "another window received $(keys_received "$KEYS")"
paste_count_is "$count" || fail "another window received the paste"
[ "$(xclip -o -selection clipboard)" = "Ins Leere" ] || fail "the clipboard holds $(xclip -o -selection clipboard)"
pass "with the target closed no key goes anywhere and the page says the snippet waits (see target-closed.png)"
page "invoke('hide_main')" >/dev/null

# --- The shortcut pressed 100 ms after an insert ----------------------------
make_target_active "$TARGET"
: >"$KEYS"
count=$((count + 1))
page "invoke('insert_html', {html: 'Kurz danach', text: 'Kurz danach'})
      .then(() => new Promise((r) => setTimeout(r, 100)))" >/dev/null || fail "insert_html is refused"
xdotool key --clearmodifiers ctrl+alt+space
wait_for 100 paste_count_is "$count" \
    || fail "with the shortcut right after it the insert does not arrive: keys $(keys_received "$KEYS"), told $(told)"
[ "$(paste_field "$count" text)" = "Kurz danach" ] || fail "the target received $(paste_field "$count" text)"
[ "$(keys_received "$KEYS")" = "Ctrl+V" ] || fail "the target received the keys $(keys_received "$KEYS")"
told_is '["Das Zielfenster ließ sich nicht nach vorn holen. Der Baustein liegt in der Zwischenablage – mit Strg+V fügst du ihn ein."]' \
    || fail "the page was told $(told)"
pass "the shortcut pressed 100 ms after an insert leaves the insert to the target"

page "invoke('quit_app')" >/dev/null
wait "$PID"
