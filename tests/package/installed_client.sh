#!/usr/bin/env bash
# The installed client, started as the menu entry starts it, shows its
# window with the compiled-in page and quits with 0.
set -uo pipefail
source "$(dirname "$0")/../desktop/lib.sh"
SATZWERK=$1
ARTIFACTS=$2

fresh_home
start_client
wait_for 300 main_window_visible || fail "the installed client shows no window"
[ "$(page "invoke('get_state').then(s => s.platform)")" = '"linux"' ] || fail "the compiled-in page does not reach the core"
sleep 1
import -window root "$ARTIFACTS/installed-client.png"
page "invoke('quit_app')" >/dev/null
wait "$PID"
code=$?
[ "$code" -eq 0 ] || fail "the installed client ends with code $code"
pass "the installed client shows its window with the page and quits with 0"
