# Sourced by the benchmarks: the real snippet server, started and stopped for them.
# start_bench_server BINARY DATABASE [FLAGS...] needs `work` (a temporary
# folder) and `password` (the first administrator's); it sets `server_pid`
# (for the caller's clean-up) and `base`, the server's http:// address. Its
# log goes to $work/err, or to $server_log when that is set.
start_bench_server() {
    local binary=$1 database=$2 address="" log="${server_log:-$work/err}"
    shift 2
    SATZWERK_ADMIN_PASSWORD="$password" "$binary" --db "$database" --listen 127.0.0.1:0 --admin admin "$@" \
        >"$work/out" 2>"$log" &
    server_pid=$!
    for _ in $(seq 100); do
        address="$(grep -so 'event=listening address=[^ ]*' "$log" | cut -d= -f3 || true)"
        [ -n "$address" ] && break
        sleep 0.1
    done
    [ -n "$address" ] || { cat "$log" >&2; exit 1; }
    base="http://$address"
}

# stop_processes PID...: ends each process started (empty PIDs are skipped)
# and waits for it, for the callers' clean-up on exit.
stop_processes() {
    local pid
    for pid in "$@"; do
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    done
}
