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
