#!/usr/bin/env bash
# The real client against the real snippet server: the page signs in from its
# app:// origin, hands the token to the core, and the core's synchronisation
# brings the library into the page, the cache file and the tray.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
SATZWERK=$1
SERVER=$2

fresh_home
port=$(free_port)
base="http://127.0.0.1:$port"
SATZWERK_ADMIN_PASSWORD=ein-langes-passwort "$SERVER" --listen "127.0.0.1:$port" --db "$HOME/server.db" \
    --admin chef >"$HOME/server.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null' EXIT
wait_for 100 curl -s -o /dev/null "$base/api/me" || fail "the server does not start"

start_client
token=$(page "fetch('$base/api/login', {method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({username: 'chef', password: 'ein-langes-passwort'})}).then(r => r.json()).then(j => j.token)")
[ "${#token}" -gt 10 ] || fail "signing in from the page failed: $token"
version=$(page "fetch('$base/api/admin/overview', {headers: {Authorization: 'Bearer ' + $token}})
    .then(r => r.json()).then(o => o.library.version)")
saved=$(page "fetch('$base/api/admin/library', {method: 'PUT',
    headers: {'Content-Type': 'application/json', Authorization: 'Bearer ' + $token},
    body: JSON.stringify({baseVersion: $version, folders: [{id: 'f1', name: 'Grüße', snippets: [
      {id: 's1', name: 'Hallo', html: '<b>Hallo</b>', text: 'Hallo'}], subfolders: []}]})}).then(r => r.status)")
[ "$saved" = 200 ] || fail "saving the library failed with $saved"
pass "the page signs in and saves across origins"

page "new Promise(done => { listen('library', done); invoke('set_session', {server: '$base///', token: $token}); })" \
    >/dev/null || fail "no library event after set_session"
state=$(page "invoke('get_state').then(s => [s.server, s.status, s.folders[0].name, s.folders[0].snippets[0].id].join('|'))")
[ "$state" = "\"$base|ok|Grüße|s1\"" ] || fail "get_state after the first pass: $state"
grep -q '"name": "Grüße"' "$DATA/library-cache.json" || fail "the cache file does not hold the library"
pass "set_session brings the library through a sync pass into the page and the cache"

page "invoke('set_session', {server: '$base', token: null})" >/dev/null
[ "$(page "invoke('get_state').then(s => s.folders.length + '|' + s.token)")" = '"0|null"' ] \
    || fail "signing out does not empty the library"
page "invoke('quit_app')" >/dev/null
wait "$PID" || fail "the client did not end with 0"
pass "signing out empties the library"
