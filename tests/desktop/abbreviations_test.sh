#!/usr/bin/env bash
# Abbreviations typed in another program, with the real client signed in to
# the real server and the reporting text field as that program: ";mfg" and a
# blank become the snippet and the blank, with no trace of ";mfg"; switched
# off, nothing happens; typed in our own window, nothing happens.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
PASTE_TARGET=$2
SERVER=$3
ARTIFACTS=${4:-.}

fresh_home
REPORT=$HOME/pastes.jsonl
start_server_with_library "$SERVER" '[{"id":"f1","name":"Briefe","subfolders":[],"snippets":[
    {"id":"s1","name":"Gruß","abbreviation":";mfg","html":"<b>Mit freundlichen Grüßen</b>","text":"Mit freundlichen Grüßen"}]}]'
trap 'kill $SERVER_PID ${TARGET_PID:-} ${PID:-} 2>/dev/null' EXIT
start_paste_target
start_client
page_is() { [ "$(page "$1" 2>/dev/null)" = true ]; }
wait_for 150 page_is "invoke('get_state').then(s => s.folders[0]?.snippets[0]?.abbreviation === ';mfg')" \
    || fail "the library with its abbreviations does not reach the client"
wait_for 100 page_is "invoke('get_expansion').then(s => s.on === true)" \
    || fail "expansion is not on from the start: $(page "invoke('get_expansion')")"

# --- In another program: the abbreviation becomes the snippet --------------
empty_target
xdotool type --delay 40 'Hallo ;mfg '
wait_for 80 paste_count_is 1 || fail "typing \";mfg \" inserts nothing: the target holds \"$(content_text)\""
wait_for 100 content_is 'Hallo Mit freundlichen Grüßen ' \
    || fail "after the expansion the target holds \"$(content_text)\""
[[ $(paste_field 1 html) == *'<b'*'Mit freundlichen Grüßen</b>'* ]] || fail "the pasted HTML is $(paste_field 1 html)"
xdotool type --delay 40 'weiter'
wait_for 100 content_is 'Hallo Mit freundlichen Grüßen weiter' || fail "typing on after it gives \"$(content_text)\""
import -window "$TARGET" "$ARTIFACTS/abbreviation-expanded.png"
pass "\";mfg \" becomes the snippet, formatted, followed by the blank, with no trace of \";mfg\" (see abbreviation-expanded.png)"

# --- On the German layout: ";" is Shift+comma, umlauts before it ----------
setxkbmap -layout de || fail "setxkbmap refuses the German layout"
type_into_target_until 'Grüße ;mfg.' paste_count_is 2 || fail "on the German layout \";mfg.\" inserts nothing: the target holds \"$(content_text)\""
wait_for 100 content_is 'Grüße Mit freundlichen Grüßen.' \
    || fail "on the German layout the target holds \"$(content_text)\" after the expansion"
setxkbmap -layout us
pass "on the German layout, after umlauts, \";mfg.\" becomes the snippet followed by the full stop"

# --- Switched off: the abbreviation stays as typed --------------------------
page "invoke('set_expansion', {on: false})" >/dev/null || fail "set_expansion is refused"
empty_target
xdotool type --delay 40 ';mfg '
wait_for 100 content_is ';mfg ' || fail "switched off, typing \";mfg \" gives \"$(content_text)\""
# As long as an expansion takes at most (see bench/desktop/abbreviation.sh).
! wait_for 20 paste_count_is 3 || fail "switched off, the abbreviation was still replaced"
content_is ';mfg ' || fail "switched off, the target holds \"$(content_text)\""
pass "switched off, nothing is replaced"
page "invoke('set_expansion', {on: true})" >/dev/null || fail "set_expansion is refused"

# --- In our own window: never ----------------------------------------------
page "invoke('show_main_window')" >/dev/null
wait_for 100 main_window_visible || fail "the window does not show"
xdotool windowactivate --sync "$(main_window_id)" >/dev/null 2>&1
wait_for 100 is_active "$(main_window_id)" || fail "the window cannot be made active"
page "(() => { const s = document.getElementById('search'); s.focus(); s.value = ''; return true; })()" \
    >/dev/null || fail "the page has no search field"
xdotool type --delay 40 ';mfg '
search_is() { [ "$(page "document.getElementById('search').value")" = "\"$1\"" ]; }
wait_for 100 search_is ';mfg ' || fail "typing in our window gives \"$(page "document.getElementById('search').value")\""
! wait_for 20 paste_count_is 3 || fail "typing in our own window was expanded"
search_is ';mfg ' || fail "typing in our own window changed the search field"
pass "typed in our own window, the abbreviation stays as typed"
page "invoke('hide_main')" >/dev/null

page "invoke('quit_app')" >/dev/null
wait "$PID"
