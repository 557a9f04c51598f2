#!/usr/bin/env bash
# The typing observer on Xorg with the dummy driver (`with-desktop --xorg`):
# what it makes of xdotool's keys in the test target on the German layout,
# and that it follows a change of layout and of the active window.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
PROBE=$1
PASTE_TARGET=$2
XKB_STATE=$3

fresh_home
REPORT=$HOME/pastes.jsonl
OUT=$HOME/typed.txt
setxkbmap -layout de || fail "setxkbmap refuses the German layout"
start_paste_target
mkfifo -m 600 "$HOME/probe-input"
"$PROBE" <"$HOME/probe-input" >"$OUT" 2>&1 &
PROBE_PID=$!
exec 3>"$HOME/probe-input"
trap 'exec 3>&-; kill $TARGET_PID $PROBE_PID 2>/dev/null' EXIT
wait_for 100 grep -q '^ready$' "$OUT" || fail "the observer does not start: $(cat "$OUT")"
make_target_active "$TARGET"
window_is_reported() { tail -n +2 "$OUT" | grep -q "	$TARGET	0$"; }

# Everything the observer reported since the last `mark`, one key a field:
# the text, <BS> or <R>.
mark() { MARK=$(wc -l <"$OUT"); }
typed() { tail -n +$((MARK + 1)) "$OUT" | awk -F'\t' '{ printf "%s", ($1 == "text" ? $2 : $1 == "backspace" ? "<BS>" : "<R>") }'; }
typed_is() { [ "$(typed)" = "$1" ]; }
expect_typed() { # what, expected
    wait_for 100 typed_is "$2" || fail "$1: the observer reported \"$(typed)\", not \"$2\""
    pass "$1"
}

mark
xdotool type --delay 20 ';mfg '
expect_typed "an abbreviation and a blank on the German layout (the semicolon is Shift+comma)" ';mfg '
wait_for 10 window_is_reported || fail "the keys are not reported with the target as a foreign window"
pass "the keys name the target as the window and as not ours"

mark
xdotool keydown ISO_Level3_Shift key q keyup ISO_Level3_Shift key shift+1 Caps_Lock a Caps_Lock a
expect_typed "AltGr+Q, Shift+1 and Caps Lock" '@!Aa'

mark
# Key 49 is the dead circumflex: xdotool's own search for that symbol ends
# up on the ä key.
xdotool key dead_acute e 49 a
expect_typed "dead keys compose with the next key" 'éâ'

mark
xdotool key a BackSpace Left b Home End Prior Next ctrl+c c
expect_typed "Backspace edits, navigation keys and a Ctrl combination reset" 'a<BS><R>b<R><R><R><R><R>c'

mark
xdotool key d click 1
xdotool click 4 key e
expect_typed "a click resets, the wheel does not" 'd<R>e'

# The server repeats a held key without telling the observer: held past the
# repeat delay (660 ms on this server), the word is no longer known.
mark
xdotool key f keydown g sleep 1 keyup g key h
expect_typed "a key held until it repeats resets once it is let go" 'fg<R>h'

# Key 29 is z on the German layout and y on the US one. xdotool switches to
# the first layout for its keys: the second one is typed in with xkb_state.
setxkbmap -layout us,de || fail "setxkbmap refuses two layouts"
# The observer reads the new map when the server's notice of it arrives; on
# a busy machine a key typed at once may still be read with the old one.
reads_us_map() {
    mark
    "$XKB_STATE" tap 29
    wait_for 20 typed_is y
}
wait_for 10 reads_us_map || fail "a new keyboard map is not followed: the observer reported \"$(typed)\", not \"y\""
mark
"$XKB_STATE" lock 1
group_is() { [ "$("$XKB_STATE" group)" = "$1" ]; }
wait_for 100 group_is 1 || fail "the second layout cannot be made active"
"$XKB_STATE" tap 29
"$XKB_STATE" lock 0
expect_typed "a new keyboard map and the layout group are followed" 'z'

# Stopped and started again, it reports the keys once more.
echo r >&3
wait_for 100 grep -q '^restarted$' "$OUT" || fail "the observer does not start again after stop: $(tail -n 1 "$OUT")"
mark
xdotool key w
expect_typed "stopped and started again, it watches again" 'w'

# The target's window given our process id: ours once it is active again
# after another window was.
"$PASTE_TARGET" "$HOME/other.jsonl" "Anderes Fenster" >/dev/null 2>&1 &
OTHER_PID=$!
trap 'exec 3>&-; kill $TARGET_PID $PROBE_PID $OTHER_PID 2>/dev/null' EXIT
wait_for 100 xdotool search --onlyvisible --name '^Anderes Fenster$' || fail "the second window does not show"
OTHER=$(xdotool search --onlyvisible --name '^Anderes Fenster$' | head -1)
xprop -id "$TARGET" -f _NET_WM_PID 32c -set _NET_WM_PID "$PROBE_PID"
make_target_active "$OTHER"
make_target_active "$TARGET"
mark
xdotool key x
own_window_is_reported() { tail -n 1 "$OUT" | grep -q "^text	x	$TARGET	1$"; }
wait_for 100 own_window_is_reported || fail "a window of our own process is not reported as ours: $(tail -n 1 "$OUT")"
pass "a window of this process is reported as ours"
