#!/usr/bin/env bash
# The window shows our page and nothing else: a link the user follows opens
# in the system's browser (a stand-in xdg-open here that records what it is
# given), while the page itself stays; a script's navigation and new windows
# lead nowhere.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1

fresh_home
mkdir -p "$DATA" "$HOME/bin"
printf '{"server":"http://127.0.0.1:1","token":"t","pinned":true,"autostart_initialized":true}' >"$DATA/config.json"
printf '{"version":"1","folders":[]}' >"$DATA/library-cache.json"
OPENED=$HOME/opened.txt
: >"$OPENED"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$OPENED" >"$HOME/bin/xdg-open"
chmod +x "$HOME/bin/xdg-open"
export PATH="$HOME/bin:$PATH"
# A foreign site on loopback that notes every request: were the window to
# follow a script's navigation or open a window, it would load from here.
REQUESTED=$HOME/requested.txt
: >"$REQUESTED"
FOREIGN_PORT=$(free_port)
node -e 'require("http").createServer((q, a) => { require("fs").appendFileSync(process.argv[2], q.url + "\n");
    a.end("<p>fremd</p>"); }).listen(+process.argv[1], "127.0.0.1")' "$FOREIGN_PORT" "$REQUESTED" &
FOREIGN_PID=$!
FOREIGN=http://127.0.0.1:$FOREIGN_PORT
trap 'kill $PID $FOREIGN_PID 2>/dev/null' EXIT

follow_link() { # url: a link in the page, clicked as a user would
    page "(() => { const a = document.createElement('a'); a.href = '$1'; a.textContent = 'Hilfe';
        document.body.append(a); a.click(); a.remove(); return true; })()" >/dev/null
}
opened_is() { [ "$(cat "$OPENED")" = "$1" ]; }
page_location() { page "location.href" | tr -d '"'; }

start_client
wait_for 100 page "invoke('get_state')" || fail "the page does not answer"
page "invoke('show_main_window')" >/dev/null
wait_for 100 main_window_visible || fail "the window does not show"
home=$(page_location)
[[ $home == app://ui/* ]] || fail "the page is not our own document: $home"

follow_link 'https://example.org/hilfe'
wait_for 100 opened_is 'https://example.org/hilfe' || fail "a followed link does not reach the browser: '$(cat "$OPENED")'"
[ "$(page_location)" = "$home" ] || fail "the window followed the link itself"
pass "a followed link opens in the system's browser and the window keeps the page"

windows_before=$(client_windows | wc -l)
page "(window.open('$FOREIGN/fenster'), true)" >/dev/null || fail "the page did not take the window script"
# A link followed after it arrives after it: by then the window was decided.
follow_link 'https://example.org/danach'
wait_for 100 opened_is "$(printf 'https://example.org/hilfe\nhttps://example.org/danach')" \
    || fail "window.open reached the browser, or the later link did not: '$(cat "$OPENED")'"
# The web engine reports a script's navigation of the page as a followed
# link, so it goes where a link goes; the window itself must not load it.
page "(location.href = '$FOREIGN/weg', true)" >/dev/null || fail "the page did not take the navigation script"
wait_for 100 eval '[ "$(tail -n 1 "$OPENED")" = "$FOREIGN/weg" ]' \
    || fail "a script's navigation was neither refused nor handed on: '$(cat "$OPENED")'"
# Loopback answers at once: a request would be here well within this bound.
foreign_requested() { [ -s "$REQUESTED" ]; }
! wait_for 20 foreign_requested || fail "the window loaded the foreign address: $(tr '\n' ' ' <"$REQUESTED")"
[ "$(page_location)" = "$home" ] || fail "a script navigated the window away to $(page_location)"
page "invoke('get_state')" >/dev/null || fail "the page no longer answers"
[ "$(client_windows | wc -l)" -eq "$windows_before" ] || fail "a new window opened"
pass "window.open leads nowhere, a script's navigation never loads in the window; the page keeps working"
