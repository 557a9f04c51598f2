# Helpers for desktop tests; sourced inside `with-desktop`.
# SATZWERK: the client binary. Each test gets a fresh home folder.

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

fresh_home() {
    HOME=$(mktemp -d)
    export HOME XDG_CONFIG_HOME=$HOME/.config
    DATA=$XDG_CONFIG_HOME/team.velmora.satzwerk
}

free_port() {
    node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'
}

# Starts the client in the background: PID and DEBUG_PORT are set.
start_client() {
    DEBUG_PORT=$(free_port)
    QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$DEBUG_PORT "$SATZWERK" >>"$HOME/client.log" 2>&1 &
    PID=$!
}

# Evaluates an expression in the page and prints the JSON result.
page() {
    node --no-warnings --experimental-websocket "$(dirname "${BASH_SOURCE[0]}")/page-eval.js" "$DEBUG_PORT" "$1"
}

# Waits until `cmd...` succeeds, for at most $1 tenths of a second.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

main_window_visible() { xdotool search --onlyvisible --name '^Satzwerk$' >/dev/null; }
main_window_hidden() { ! main_window_visible; }
main_window_id() { xdotool search --onlyvisible --name '^Satzwerk$' | head -1; }
# Asks the window manager to close the window, as its title bar's button and
# Alt+F4 do. (A synthetic Alt+F4 right after the window came up is sometimes
# lost to the window manager on a busy machine.)
close_main_window() { wmctrl -i -c "$(main_window_id)"; }

# --- The tray icon and its menus ---
# Prints "width height x y" of the tray icon: the client's small window that
# the tray has embedded and shows, once it has stopped moving. (Before the
# tray has docked it, the icon's window exists but a click misses it; right
# after, the tray may still lay it out.)
tray_icon_window() {
    xwininfo -root -tree | grep '("satzwerk" "Satzwerk")' \
        | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, /[x+]/);
            if (g[1] < 64 && g[2] < 64) print $1 } }' \
        | while read -r id; do
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
        done | head -1 | grep .
}
tray_icon_geometry() {
    local id first
    id=$(tray_icon_window) || return 1
    first=$(window_geometry "$id")
    sleep 0.2
    [ "$(window_geometry "$id")" = "$first" ] && echo "$first"
}
client_windows() { xdotool search --onlyvisible --classname satzwerk 2>/dev/null | sort; }
window_count_is() { [ "$(client_windows | wc -l)" -eq "$1" ]; }
# Prints "width height x y" of a window.
window_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print w, h, x, y}'
}
# The first open menu: a client window wider than the tray icon.
menu_window() {
    client_windows | while read -r id; do
        [ "$(window_geometry "$id" | cut -d' ' -f1)" -gt 64 ] && echo "$id"
    done | head -1
}

# --- The target program: a rich text field that reports each paste ---------
# start_paste_target: starts PASTE_TARGET reporting to REPORT (both set by the
# caller) and sets TARGET_PID and TARGET, its window.
start_paste_target() {
    : >"$REPORT"
    "$PASTE_TARGET" "$REPORT" >"$HOME/target.log" 2>&1 &
    TARGET_PID=$!
    wait_for 100 xdotool search --onlyvisible --name '^Einfügeziel$' || fail "the target program shows no window"
    TARGET=$(xdotool search --onlyvisible --name '^Einfügeziel$' | head -1)
}
pastes() { wc -l <"$REPORT"; }
paste_count_is() { [ "$(pastes)" -eq "$1" ]; }
# Prints a field of the n-th paste (1-based).
paste_field() { sed -n "${1}p" "$REPORT" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s)[process.argv[1]]))' "$2"; }
active_window() { xdotool getactivewindow 2>/dev/null; }
is_active() { [ "$(active_window)" = "$1" ]; }
# Asks the window manager only when the window is not active yet: a request
# for a window that already is may be carried out late, after another
# window has come to the front, and take the focus back from it.
make_target_active() {
    is_active "$1" || xdotool windowactivate --sync "$1" >/dev/null 2>&1
    wait_for 100 is_active "$1" || fail "window $1 cannot be made the active window"
}

# --- The real snippet server with a published library ----------------------
# start_server_with_library SERVER FOLDERS_JSON: starts the server binary on
# loopback with the administrator chef, publishes the folders (a JSON array)
# as its library and writes config.json signed in as chef. Sets SERVER_PID,
# SERVER_URL and TOKEN.
start_server_with_library() {
    local port version
    port=$(free_port)
    SERVER_URL="http://127.0.0.1:$port"
    SATZWERK_ADMIN_PASSWORD=ein-langes-passwort "$1" --listen "127.0.0.1:$port" --db "$HOME/server.db" \
        --admin chef >"$HOME/server.log" 2>&1 &
    SERVER_PID=$!
    wait_for 100 curl -s -o /dev/null "$SERVER_URL/api/me" || fail "the server does not start"
    TOKEN=$(server_call POST /api/login "" '{"username":"chef","password":"ein-langes-passwort"}' | json_field token)
    version=$(server_call GET /api/admin/overview "$TOKEN" | json_field library.version)
    server_call PUT /api/admin/library "$TOKEN" "{\"baseVersion\":\"$version\",\"folders\":$2}" | json_field version \
        | grep -q . || fail "saving the library failed"
    mkdir -p "$DATA"
    printf '{"server":"%s","token":"%s","pinned":false,"autostart_initialized":true}' "$SERVER_URL" "$TOKEN" \
        >"$DATA/config.json"
}
server_call() { curl -s -X "$1" -H 'Content-Type: application/json' ${3:+-H "Authorization: Bearer $3"} \
    ${4:+--data "$4"} "$SERVER_URL$2"; }
# Prints one member of the JSON on stdin, e.g. `json_field library.version`.
json_field() { node -e 'let s = ""; process.stdin.on("data", (d) => (s += d)).on("end", () => {
    const v = process.argv[1].split(".").reduce((o, k) => o?.[k], JSON.parse(s));
    if (v === undefined) process.exit(1);
    console.log(v); })' "$1"; }

# The reporting text field's plain text now.
content_text() { node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).text)' "$REPORT.content"; }
content_is() { [ "$(content_text)" = "$1" ]; }
# Makes the target active and empties its field.
empty_target() {
    make_target_active "$TARGET"
    xdotool key ctrl+a BackSpace
    wait_for 100 content_is "" || fail "the target cannot be emptied"
}
# type_into_target_until TEXT CONDITION...: empties the target, types TEXT
# and waits for the condition; up to three times, since keys typed less than
# a quarter second after a paste of ours are not looked at (they may be that
# paste's own keys).
type_into_target_until() {
    local text=$1
    shift
    for _ in 1 2 3; do
        empty_target
        xdotool type --delay 40 "$text"
        wait_for 30 "$@" && return 0
    done
    return 1
}
