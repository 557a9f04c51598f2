# Helpers of the end-to-end scenarios; sourced inside `with-desktop` after
# the desktop tests' lib.sh.

# begin_scenario CLIENT SERVER ARTIFACTS: a fresh HOME, a port for the
# server, and everything started here stopped again at the end. Screenshots
# go to a folder of ARTIFACTS named after the scenario.
begin_scenario() {
    SATZWERK=$1
    SERVER=$2
    ARTIFACTS=$3/$(basename "$0" _test.sh)
    mkdir -p "$ARTIFACTS"
    fresh_home
    SERVER_DIR=$HOME
    PORT=$(free_port)
    trap stop_all EXIT
}

# Starts (or restarts) the server on PORT with its database in HOME; the
# first administrator is "chef" with the password ADMIN_PASSWORD
# ("ein-langes-passwort" unless set; set empty, the server makes one up and
# prints it).
start_server() {
    local given=${ADMIN_PASSWORD-ein-langes-passwort}
    env ${given:+SATZWERK_ADMIN_PASSWORD=$given} "$SERVER" --listen "127.0.0.1:$PORT" --db "$SERVER_DIR/server.db" \
        --admin chef >>"$SERVER_DIR/server.log" 2>&1 &
    SERVER_PID=$!
    BASE="http://127.0.0.1:$PORT"
    wait_for 100 curl -s -o /dev/null "$BASE/api/me" || fail "the server does not start: $(cat "$SERVER_DIR/server.log")"
}
stop_server() {
    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null
    SERVER_PID=
}
stop_all() {
    [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null
    [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null
    [ -n "${TARGET_PID:-}" ] && kill "$TARGET_PID" 2>/dev/null
    # A second client of the scenario.
    [ -n "${EXTRA_PIDS:-}" ] && kill $EXTRA_PIDS 2>/dev/null
}
# Ends the client through quit_app and checks its exit code.
quit_client() {
    page "invoke('quit_app')" >/dev/null
    wait "$PID"
    local code=$?
    PID=
    [ "$code" -eq 0 ] || fail "quit_app ends the client with code $code"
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
# form_sign_in USER PASSWORD: signs in through the window's sign-in form.
form_sign_in() {
    ui_until "!!q('#username')" || fail "the window does not show the sign-in form: $(page_text)"
    ui "fill('#username', '$1') && fill('#password', '$2') && fill('#server', '$BASE')
        && click('form.login button[type=submit]')" >/dev/null
}
# Signs in from the page as the page does and hands the token to the core;
# the first pass follows at once.
page_sign_in() {
    local token
    token=$(page "fetch('$BASE/api/login', {method: 'POST', headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({username: '$1', password: '$2'})}).then(r => r.json()).then(j => j.token)")
    [ "${#token}" -gt 10 ] || fail "signing in as $1 from the page failed: $token"
    page "invoke('set_session', {server: '$BASE', token: $token})" >/dev/null
}

# --- Driving the page as a user does ------------------------------------------
# ui EXPRESSION: evaluated in the page with these helpers at hand:
#   q(css) qa(css), byText(css, text) (the element whose trimmed text is text),
#   click(css[, text]), fill(css, value) (sets an input and announces it),
#   text(css) (innerText, "" when absent).
UI_HELPERS='const q = (s) => document.querySelector(s);
const qa = (s) => [...document.querySelectorAll(s)];
const byText = (s, t) => qa(s).find((e) => e.textContent.trim() === t);
const click = (s, t) => {
    const e = t === undefined ? q(s) : byText(s, t);
    if (!e) throw new Error("nothing to click: " + s + " " + (t || ""));
    e.click();
    return true;
};
const fill = (s, v) => {
    const e = q(s);
    if (!e) throw new Error("no field " + s);
    e.value = v;
    e.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
};
const text = (s) => (q(s) ? q(s).innerText.trim() : "");'
ui() { page "(() => { $UI_HELPERS
return ($1); })()"; }
# ui_until EXPRESSION: waits up to 30 s until the expression gives true; the
# page itself looks every 100 ms.
ui_until() {
    [ "$(page "(async () => { $UI_HELPERS
        for (const until = Date.now() + 30000; Date.now() < until; ) {
            try { if (($1) === true) return true; } catch (e) { /* not there yet */ }
            await new Promise((r) => setTimeout(r, 100));
        }
        return false;
    })()" 2>/dev/null)" = true ]
}
# The page's visible text, for failure messages.
page_text() { ui "document.body.innerText.slice(0, 600)"; }
# ui_text_is CSS TEXT: the element's text is TEXT.
ui_text_is() { [ "$(ui "text('$1')")" = "$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$2")" ]; }
# Waits until a dialog with this title is open.
dialog_open() { ui_until "text('.modal h3') === '$1'"; }

# Clicks with the mouse into the middle of the page element CSS.
mouse_click_element() {
    local rect win_w win_h win_x win_y
    rect=$(ui "(() => { const r = q('$1').getBoundingClientRect();
        return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()") \
        || fail "no element $1 to click"
    read -r win_w win_h win_x win_y < <(window_geometry "$(main_window_id)")
    read -r rx ry <<<"${rect//\"/}"
    xdotool mousemove $((win_x + rx)) $((win_y + ry)) sleep 0.2 click 1
}

shot() {
    sleep 0.5
    import -window root "$ARTIFACTS/$1.png"
}
# doc_shot NAME [GEOMETRY]: a small picture for the documentation in the
# artifacts' docs folder: the main window's content, or the part WxH+X+Y of
# the screen. docs/screenshots holds copies of a few of them.
doc_shot() {
    mkdir -p "$ARTIFACTS/../docs"
    sleep 0.5
    if [ -n "${2:-}" ]; then
        import -window root -crop "$2" +repage "$ARTIFACTS/../docs/$1.png"
    else
        import -window "$(main_window_id)" "$ARTIFACTS/../docs/$1.png"
    fi
    mogrify -strip -colors 256 -define png:compression-level=9 "PNG8:$ARTIFACTS/../docs/$1.png"
}

# Opens the tray menu with a left click; sets MENU_W MENU_H MENU_X MENU_Y.
open_tray_menu() {
    wait_for 150 tray_icon_geometry || fail "the tray icon does not appear"
    local icon_w icon_h icon_x icon_y
    read -r icon_w icon_h icon_x icon_y < <(tray_icon_geometry)
    wait_for 100 window_count_is 1 || fail "a menu is still open"
    xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
    wait_for 100 window_count_is 2 || fail "the tray menu does not open"
    read -r MENU_W MENU_H MENU_X MENU_Y < <(window_geometry "$(menu_window)")
}
close_tray_menu() {
    xdotool key Escape key Escape key Escape
    wait_for 100 window_count_is 1 || fail "the tray menu does not close"
}
# With the menu open: the first row opens its folder as a submenu.
first_row_is_folder() {
    xdotool mousemove $((MENU_X + 40)) $((MENU_Y + 12))
    wait_for 100 window_count_is 3
}
# With the menu open: opens the first folder's submenu and clicks its first
# snippet; with SHOT, a screenshot of the open submenu is taken first, and
# with DOC-NAME also a picture of both menus for the documentation.
click_first_snippet_in_tray() {
    local menu sub sub_w sub_h sub_x sub_y
    menu=$(menu_window)
    first_row_is_folder || fail "the tray menu's first row opens no folder"
    sub=$(client_windows | grep -vx "$menu" | while read -r id; do
        [ "$(window_geometry "$id" | cut -d' ' -f1)" -gt 64 ] && echo "$id"
    done | head -1)
    [ -n "$sub" ] || fail "the folder's submenu cannot be found"
    read -r sub_w sub_h sub_x sub_y < <(window_geometry "$sub")
    xdotool mousemove $((sub_x + 30)) $((sub_y + 12))
    [ -n "${1:-}" ] && shot "$1"
    if [ -n "${2:-}" ]; then
        local left=$((sub_x < MENU_X ? sub_x : MENU_X)) bottom=$((MENU_Y + MENU_H))
        [ $((sub_y + sub_h)) -gt "$bottom" ] && bottom=$((sub_y + sub_h))
        left=$((left > 20 ? left - 20 : 0))
        doc_shot "$2" "$((1280 - left))x$((bottom + 20))+$left+0"
    fi
    xdotool mousemove $((sub_x + 30)) $((sub_y + 12)) sleep 0.3 click 1
}
