#!/usr/bin/env bash
# An abbreviation whose snippet has a field, typed in another program, with
# the real client signed in to the real server: the window asks for the
# value first; once it is given, the abbreviation and its blank give way to
# the filled snippet and the blank. Given up, the typed text stays.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
PASTE_TARGET=$2
SERVER=$3
ARTIFACTS=${4:-.}

fresh_home
REPORT=$HOME/pastes.jsonl
start_server_with_library "$SERVER" '[{"id":"f1","name":"Briefe","subfolders":[],"snippets":[
    {"id":"s2","name":"Rückruf","abbreviation":";rr","html":"Rückruf zu Nr. <i>⟦Eingabe: Kundennummer⟧</i>",
     "text":"Rückruf zu Nr. ⟦Eingabe: Kundennummer⟧"}]}]'
trap 'kill $SERVER_PID ${TARGET_PID:-} ${PID:-} 2>/dev/null' EXIT
start_paste_target
start_client
page_is() { [ "$(page "$1" 2>/dev/null)" = true ]; }
wait_for 150 page_is "invoke('get_state').then(s => s.folders[0]?.snippets[0]?.abbreviation === ';rr')" \
    || fail "the library with its abbreviation does not reach the client"
form_has_focus() { [ "$(page "document.activeElement.dataset.label || ''")" = '"Kundennummer"' ]; }

empty_target
xdotool type --delay 40 'Bitte ;rr '
wait_for 100 main_window_visible || fail "the window does not come up for the snippet's field"
wait_for 100 form_has_focus || fail "the form does not show with its field focused"
paste_count_is 0 || fail "the snippet was pasted before its field was asked"
sleep 0.3 # the form's fade-in, for the screenshot only
import -window root "$ARTIFACTS/abbreviation-fields.png"
xdotool windowactivate --sync "$(main_window_id)" >/dev/null 2>&1
xdotool type --delay 20 "K-4711"
xdotool key Return
wait_for 80 paste_count_is 1 || fail "the target receives nothing after the form"
wait_for 100 content_is 'Bitte Rückruf zu Nr. K-4711 ' || fail "after the form the target holds \"$(content_text)\""
[[ $(paste_field 1 html) == *'<i'*'K-4711</i>'* ]] || fail "the pasted HTML is $(paste_field 1 html)"
pass "a snippet with a field asks for it in the window, then replaces the abbreviation (see abbreviation-fields.png)"

# Given up in the form: nothing is replaced.
type_into_target_until ';rr ' form_has_focus || fail "the form does not show the second time"
xdotool windowactivate --sync "$(main_window_id)" >/dev/null 2>&1
xdotool key Escape
wait_for 100 main_window_hidden || fail "the window stays after the form was given up"
! wait_for 20 paste_count_is 2 || fail "a snippet was pasted although the form was given up"
content_is ';rr ' || fail "after the form was given up the target holds \"$(content_text)\""
pass "the form given up, the typed abbreviation stays as it was"

page "invoke('quit_app')" >/dev/null
wait "$PID"
