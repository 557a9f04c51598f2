#!/usr/bin/env bash
# The X11 paste that replaces an abbreviation, on a real display with the
# reporting text field: the typed abbreviation and its word end are taken back
# with Backspace, the clipboard is pasted, and the word end follows it; with
# Shift held the same; a window that closed gets no key at all.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
PASTE_TARGET=$1
REPLACE_TYPED=$2

fresh_home
REPORT=$HOME/pastes.jsonl
KEYS=$HOME/keys.jsonl
export PASTE_TARGET_KEYS=$KEYS
start_paste_target
trap 'kill $TARGET_PID ${CLIP_PID:-} 2>/dev/null' EXIT

# The field's text as JSON, so that a line break at its end shows.
content() { node -e 'console.log(JSON.stringify(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).text))' "$REPORT.content"; }
content_is() { [ "$(content)" = "$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$1")" ]; }
keys_received() { node -e 'const l=require("fs").readFileSync(process.argv[1],"utf8").split("\n").filter(Boolean);console.log(l.map(s=>JSON.parse(s).key).join(" "))' "$1"; }
# The snippet on the clipboard, served by xclip until the next one.
offer() {
    kill ${CLIP_PID:-} 2>/dev/null
    printf '%s' "$1" | xclip -selection clipboard -loops 0 &
    CLIP_PID=$!
    wait_for 100 sh -c "[ \"\$(xclip -selection clipboard -o 2>/dev/null)\" = '$1' ]" || fail "xclip does not offer \"$1\""
}

offer "Mit freundlichen Grüßen"
make_target_active "$TARGET"
xdotool type --delay 20 "Hallo ;mfg "
wait_for 100 content_is "Hallo ;mfg " || fail "typing gave $(content)"
: >"$KEYS"
[ "$("$REPLACE_TYPED" "$TARGET" 5 space)" = pasted ] || fail "the replacing paste did not end as pasted"
wait_for 100 content_is "Hallo Mit freundlichen Grüßen " || fail "after the replacement the field holds $(content)"
[ "$(keys_received "$KEYS")" = "Backspace Backspace Backspace Backspace Backspace Ctrl+V Space" ] \
    || fail "the field received $(keys_received "$KEYS")"
pass "the abbreviation and its word end go, the snippet comes, the space follows it"

# Enter, with Shift still held from typing the capital of the abbreviation.
offer "Gruß"
xdotool type --delay 20 ";MfG"
xdotool keydown shift
xdotool key Return
: >"$KEYS"
( sleep 0.15; xdotool keyup shift ) &
[ "$("$REPLACE_TYPED" "$TARGET" 5 enter)" = pasted ] || fail "with Shift held the replacing paste did not end as pasted"
wait_for 100 content_is "Hallo Mit freundlichen Grüßen Gruß"$'\n' \
    || fail "after the replacement with Enter the field holds $(content)"
pass "with Enter as the word end and Shift held, the snippet replaces the abbreviation and Enter follows"

# A window that is gone gets nothing, and nothing else is typed.
make_target_active "$TARGET"
: >"$KEYS"
[ "$("$REPLACE_TYPED" 0x7ffffe 5 space)" = not_activated ] || fail "a window that is gone is not reported"
[ "$(keys_received "$KEYS")" = "" ] || fail "with the window gone the field still received $(keys_received "$KEYS")"
pass "a window that is gone gets no Backspace"
