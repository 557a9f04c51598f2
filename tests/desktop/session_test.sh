#!/usr/bin/env bash
# The real client against the real snippet server: a member of staff signs in
# through the page's sign-in form from its app:// origin, the core's
# synchronisation brings their library into the snippet browser and the cache
# file, and signing out through the menu empties both.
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

# The library, saved by the administrator outside the client; its long
# snippet makes it large enough for the page to fetch rather than be sent.
call() { curl -s -X "$1" -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} \
    ${4:+--data "$4"} "$base$2"; }
# Prints one member of the JSON on stdin, e.g. `field library.version`.
field() { node -e 'let s = ""; process.stdin.on("data", (d) => (s += d)).on("end", () => {
    const v = process.argv[1].split(".").reduce((o, k) => o?.[k], JSON.parse(s));
    if (v === undefined) process.exit(1);
    console.log(v); })' "$1"; }
long_text=$(printf 'Langer Text %.0s' $(seq 5000))
admin=$(call POST /api/login "" '{"username":"chef","password":"ein-langes-passwort"}' | field token)
version=$(call GET /api/admin/overview "$admin" | field library.version)
call PUT /api/admin/library "$admin" "{\"baseVersion\":\"$version\",\"folders\":[{\"id\":\"f1\",\"name\":\"Grüße\",
    \"snippets\":[{\"id\":\"s1\",\"name\":\"Hallo\",\"html\":\"<b>Hallo</b>\",\"text\":\"Hallo\"},
    {\"id\":\"s2\",\"name\":\"Lang\",\"html\":\"<p>$long_text</p>\",\"text\":\"$long_text\"}],\"subfolders\":[]}]}" \
    | field version | grep -q . || fail "saving the library failed"

start_client
# Waits until the page's expression is true, for at most 20 seconds.
page_until() {
    for _ in $(seq 100); do
        [ "$(page "$1" 2>/dev/null)" = true ] && return 0
        sleep 0.2
    done
    return 1
}
page_until "!!document.getElementById('username')" || fail "the page does not show the sign-in form"
page "(() => {
    document.getElementById('username').value = '  chef ';
    document.getElementById('password').value = 'ein-langes-passwort';
    document.getElementById('server').value = '$base/';
    document.querySelector('form.login button[type=submit]').click();
    return true;
})()" >/dev/null
page_until "document.querySelector('.item-title')?.textContent === 'Hallo'" \
    || fail "the library does not appear after signing in: $(page "document.getElementById('app').innerText")"
[ "$(page "document.querySelector('.folder-row.selected .f-name').textContent")" = '"Grüße"' ] \
    || fail "the folder column does not show the library's folder"
grep -q "\"server\": \"$base\"" "$DATA/config.json" || fail "config.json does not hold the server: $(cat "$DATA/config.json")"
grep -q '"name": "Grüße"' "$DATA/library-cache.json" || fail "the cache file does not hold the library"
page_until "invoke('get_state').then(s => s.folders[0].snippets[1].html === '<p>' + 'Langer Text '.repeat(5000) + '</p>')" \
    || fail "the state with the long snippet does not reach the page whole"
# A large answer is fetched once under its address: not a second time, and no invented one.
[ "$(page "(async () => {
    const seen = [];
    const open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, url) { seen.push(url); return open.apply(this, arguments); };
    await invoke('get_state');
    XMLHttpRequest.prototype.open = open;
    const fetchAgain = (url) => new Promise((resolve) => {
        const request = new XMLHttpRequest();
        request.open('GET', url);
        request.onload = () => resolve(request.status);
        request.onerror = () => resolve('refused');
        request.send();
    });
    return [seen.length, await fetchAgain(seen[0]), await fetchAgain('payload-' + '0'.repeat(32) + '.json')];
})()")" = '[1,"refused","refused"]' ] || fail "a large answer can be fetched more than once"
pass "signing in through the form brings the library into the snippet browser and the cache"

page "(() => { document.querySelector('[title=Menü]').click(); return true; })()" >/dev/null
page_until "!!document.querySelector('.popover')" || fail "the menu does not open"
page "(() => { [...document.querySelectorAll('.pop-item')].find(b => b.textContent === 'Abmelden').click(); return true; })()" \
    >/dev/null
page_until "!!document.getElementById('username')" || fail "signing out does not show the sign-in form"
page_until "invoke('get_state').then(s => s.folders.length === 0 && s.token === null)" \
    || fail "signing out does not empty the library"
grep -q '"token": null' "$DATA/config.json" || fail "config.json still holds a token"
pass "signing out through the menu empties the library and forgets the token"

page "invoke('quit_app')" >/dev/null
wait "$PID" || fail "the client did not end with 0"
