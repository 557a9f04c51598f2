# Helpers of the end-to-end scenarios; sourced inside `with-desktop` after
# the desktop tests' lib.sh.

# begin_scenario CLIENT SERVER ARTIFACTS: a fresh HOME, a port for the
# server, and everything started here stopped again at the end.
begin_scenario() {
    SATZWERK=$1
    SERVER=$2
    ARTIFACTS=$3
    mkdir -p "$ARTIFACTS"
    fresh_home
    PORT=$(free_port)
    trap stop_all EXIT
}

# Starts (or restarts) the server on PORT with its database in HOME; the
# first administrator is "chef".
start_server() {
    SATZWERK_ADMIN_PASSWORD=ein-langes-passwort "$SERVER" --listen "127.0.0.1:$PORT" --db "$HOME/server.db" \
        --admin chef >>"$HOME/server.log" 2>&1 &
    SERVER_PID=$!
    BASE="http://127.0.0.1:$PORT"
    wait_for 100 curl -s -o /dev/null "$BASE/api/me" || fail "the server does not start: $(cat "$HOME/server.log")"
}
stop_server() {
    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null
    SERVER_PID=
}
stop_all() {
    [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null
    [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null
}

# api METHOD PATH [TOKEN] [BODY]: the server's answer body.
api() {
    curl -s -m 10 -X "$1" -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} \
        ${4:+-d "$4"} "$BASE$2"
}
# json .path: a value of the JSON on stdin.
json() { node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(eval("("+s+")"+process.argv[1])))' "$1"; }
sign_in() { api POST /api/login '' "{\"username\":\"$1\",\"password\":\"$2\"}" | json .token; }
# save_library TOKEN FOLDERS-JSON: replaces the library based on its current version.
save_library() {
    local version
    version=$(api GET /api/admin/overview "$1" | json .library.version)
    api PUT /api/admin/library "$1" "{\"baseVersion\":\"$version\",\"folders\":$2}" | grep -q '"version"'
}

# The client as the page sees it.
state() { page "invoke('get_state').then(s => $1)"; }
# state_is EXPRESSION TEXT: the expression over get_state's answer gives TEXT.
state_is() { [ "$(state "$1")" = "\"$2\"" ]; }
# Signs in from the page as the page does and hands the token to the core;
# the first pass follows at once.
page_sign_in() {
    local token
    token=$(page "fetch('$BASE/api/login', {method: 'POST', headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({username: '$1', password: '$2'})}).then(r => r.json()).then(j => j.token)")
    [ "${#token}" -gt 10 ] || fail "signing in as $1 from the page failed: $token"
    page "invoke('set_session', {server: '$BASE', token: $token})" >/dev/null
}

shot() {
    sleep 0.5
    import -window root "$ARTIFACTS/$1.png"
}

# Opens the tray menu with a left click; sets MENU_W MENU_H MENU_X MENU_Y.
open_tray_menu() {
    wait_for 150 tray_icon_geometry || fail "the tray icon does not appear"
    local icon_w icon_h icon_x icon_y
    read -r icon_w icon_h icon_x icon_y < <(tray_icon_geometry)
    wait_for 30 window_count_is 1 || fail "a menu is still open"
    xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
    wait_for 30 window_count_is 2 || fail "the tray menu does not open"
    read -r MENU_W MENU_H MENU_X MENU_Y < <(window_geometry "$(menu_window)")
}
close_tray_menu() {
    xdotool key Escape key Escape key Escape
    wait_for 30 window_count_is 1 || fail "the tray menu does not close"
}
# With the menu open: the first row opens its folder as a submenu.
first_row_is_folder() {
    xdotool mousemove $((MENU_X + 40)) $((MENU_Y + 12))
    wait_for 30 window_count_is 3
}
