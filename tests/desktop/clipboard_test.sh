#!/usr/bin/env bash
# What was copied stays on the clipboard after "Beenden": the real client
# hands the clipboard to the desktop's clipboard manager (a small one of our
# own here) before it ends, text and HTML alike.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
CLIPBOARD_MANAGER=$2

fresh_home
mkdir -p "$DATA"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":false,"autostart_initialized":true}' >"$DATA/config.json"
printf '{"version":"1","folders":[]}' >"$DATA/library-cache.json"

MANAGER_REPORT=$HOME/manager.txt
"$CLIPBOARD_MANAGER" "$MANAGER_REPORT" &
MANAGER_PID=$!
trap 'kill $MANAGER_PID $PID 2>/dev/null' EXIT
wait_for 100 test -e "$MANAGER_REPORT" || fail "the clipboard manager does not start"

clipboard() { xclip -o -selection clipboard -t "$1" 2>/dev/null; }
clipboard_is() { [ "$(clipboard "$1")" = "$2" ]; }
clipboard_has() { [[ "$(clipboard "$1")" == *"$2"* ]]; }
client_ended() { ! kill -0 "$PID" 2>/dev/null; }
manager_saved() { grep -qx saved "$MANAGER_REPORT"; }

start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer"
page "invoke('copy_html', {html: '<b>Mit freundlichen</b> Grüßen', text: 'Mit freundlichen Grüßen', plain: false})" \
    >/dev/null || fail "copy_html is refused"
wait_for 100 clipboard_is UTF8_STRING 'Mit freundlichen Grüßen' || fail "the copy does not reach the clipboard"

page "invoke('quit_app')" >/dev/null
wait_for 150 client_ended || fail "the client does not end after quit_app"
manager_saved || fail "the client ended without handing the clipboard to the manager: $(cat "$MANAGER_REPORT")"
clipboard_is UTF8_STRING 'Mit freundlichen Grüßen' || fail "the text is gone after quitting: '$(clipboard UTF8_STRING)'"
clipboard_has text/html 'Mit freundlichen</b> Grüßen' || fail "the HTML is gone after quitting: '$(clipboard text/html)'"
pass "text and HTML can still be pasted after quitting, through the clipboard manager"

# Without a manager, quitting does not wait for one.
kill "$MANAGER_PID"
wait "$MANAGER_PID" 2>/dev/null
start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer on the second start"
page "invoke('copy_html', {html: 'x', text: 'x', plain: true})" >/dev/null || fail "copy_html is refused"
page "invoke('quit_app')" >/dev/null
wait_for 150 client_ended || fail "the client does not end without a clipboard manager"
pass "without a clipboard manager the client ends as before"
