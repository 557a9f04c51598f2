#!/usr/bin/env bash
# GET /api/library against nginx serving the same bytes as static files, in
# interleaved pairs on this machine: the unchanged poll (the client's usual
# request) and the full answer of a 5,000-snippet library (about 7.85 MB),
# plain and gzip-compressed, at 64 and 256 connections. Prints the medians,
# the ratios ours ÷ nginx, p99 latencies, time-outs and the server's peak RSS,
# and the machine line (cores, load, cost of a fresh page) before and after.
# nginx is set up as for static files in production: open_file_cache and an
# access log buffered in memory and written at least once a second, as our
# server batches its request lines.
# Installs nothing: wrk and nginx come from scripts/install-deps.
# Usage: bench/server/run.sh [path/to/satzwerk-server] [seconds per run] [pairs]
# With BENCH_STORE=postgresql the server keeps its data in a throwaway
# PostgreSQL cluster (the tests' own, in a temporary folder) instead of SQLite;
# with BENCH_STORE=both a second server on such a cluster runs beside the
# SQLite one, each request is measured on both, and the PostgreSQL server's
# rate is also given as a ratio of the SQLite server's in the same run.
# With BENCH_CPUS=0,1 the server, nginx and wrk share those cores only (as on
# a machine with that many); BENCH_ONLY="unchanged" measures only the polls.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/bench_server.sh"
binary="${1:-$here/../../build/server/satzwerk-server}"
seconds="${2:-5}"
pairs="${3:-7}"
threads=2
snippets=5000
for tool in wrk curl python3 nginx; do
    if ! command -v "$tool" >/dev/null && ! [ -x "/usr/sbin/$tool" ]; then
        echo "$tool is missing: run ./scripts/install-deps (Debian packages wrk, nginx, curl, python3)" >&2
        exit 1
    fi
done
[ -x "$binary" ] || { echo "no server binary at $binary (build first)" >&2; exit 1; }
nginx_binary="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d)"
server_pid=""
second_pid=""
nginx_pid=""
cluster="$here/../../tests/server/postgresql/cluster"
cleanup() {
    stop_processes "$server_pid" "$second_pid" "$nginx_pid"
    if [ -f "$work/pg" ]; then "$cluster" stop "$work/pg" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

second_database=""
case "${BENCH_STORE:-sqlite}" in
sqlite) database="$work/bench.db" ;;
postgresql)
    "$cluster" start "$work/pg"
    database="$(cat "$work/pg")"
    ;;
both)
    database="$work/bench.db"
    "$cluster" start "$work/pg"
    second_database="$(cat "$work/pg")"
    ;;
*) echo "BENCH_STORE must be sqlite, postgresql or both" >&2; exit 1 ;;
esac

password="Bench-Admin-1"
# The request log goes to a file, as it would under systemd's journal.
pin=()
[ -z "${BENCH_CPUS:-}" ] || pin=(taskset -c "$BENCH_CPUS")
second=""
if [ -n "$second_database" ]; then
    server_log="$work/err-postgresql" start_bench_server "$binary" "$second_database" --threads "$threads"
    second_pid=$server_pid
    [ -z "${BENCH_CPUS:-}" ] || taskset -a -p -c "$BENCH_CPUS" "$second_pid" >/dev/null
    read -r second_token _ < <(python3 "$here/../client/seed_library.py" "$base" "$password" "$snippets")
    second="$base $second_token $second_pid"
fi
start_bench_server "$binary" "$database" --threads "$threads"
[ -z "${BENCH_CPUS:-}" ] || taskset -a -p -c "$BENCH_CPUS" "$server_pid" >/dev/null

read -r token _ < <(python3 "$here/../client/seed_library.py" "$base" "$password" "$snippets")
mkdir -p "$work/www/api" "$work/nginx"
curl -sf -H "Authorization: Bearer $token" "$base/api/library?known=" >"$work/www/api/full"
curl -sf -H "Authorization: Bearer $token" -H "Accept-Encoding: gzip" "$base/api/library?known=" \
    >"$work/www/api/full.gz"
# Each file written again in one piece, as a deployment copies it: the
# kernel then keeps its pages in large pieces, which sendfile sends with
# less work than the small ones curl's many short writes leave behind.
python3 - "$work/www/api/full" "$work/www/api/full.gz" <<'PYTHON'
import os, sys
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    os.remove(path)
    with open(path, "wb") as out:
        out.write(data)
PYTHON
version="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$work/www/api/full")"
curl -sf -H "Authorization: Bearer $token" "$base/api/library?known=$version" >"$work/www/api/unchanged"
if [ -n "$second" ]; then
    read -r second_base second_token _ <<<"$second"
    # Both stores must answer alike, or their rates compare nothing.
    curl -sf -H "Authorization: Bearer $second_token" "$second_base/api/library?known=" | cmp -s - "$work/www/api/full" ||
        { echo "the PostgreSQL server answers another library" >&2; exit 1; }
fi

# nginx's workers run as www-data: let them read the files.
chmod 755 "$work" "$work/www" "$work/www/api"
chmod 644 "$work/www/api/"*
nginx_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 4096; }
http {
    access_log $work/nginx/access.log combined buffer=64k flush=1s;
    open_file_cache max=1000 inactive=60s;
    open_file_cache_valid 60s;
    open_file_cache_min_uses 1;
    open_file_cache_errors on;
    client_body_temp_path $work/nginx/tmp;
    proxy_temp_path $work/nginx/tmp;
    fastcgi_temp_path $work/nginx/tmp;
    uwsgi_temp_path $work/nginx/tmp;
    scgi_temp_path $work/nginx/tmp;
    default_type application/json;
    sendfile on;
    tcp_nopush on;
    gzip_static on;
    keepalive_requests 100000000;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
    }
}
CONF
"${pin[@]}" "$nginx_binary" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/start.log" &
nginx_pid=$!
for _ in $(seq 50); do
    curl -sf "http://127.0.0.1:$nginx_port/api/unchanged" >/dev/null && break
    sleep 0.1
done
# Both must hand out exactly the same bytes, else the pairs compare nothing.
for file in unchanged full; do
    curl -sf "http://127.0.0.1:$nginx_port/api/$file" | cmp -s - "$work/www/api/$file" ||
        { echo "nginx does not serve $file as expected:" >&2; cat "$work/nginx/error.log" >&2; exit 1; }
done
curl -sf -H "Accept-Encoding: gzip" "http://127.0.0.1:$nginx_port/api/full" | cmp -s - "$work/www/api/full.gz" ||
    { echo "nginx does not serve full.gz for gzip requests" >&2; exit 1; }

echo "library: $snippets snippets; full answer $(wc -c <"$work/www/api/full") bytes, gzip $(wc -c <"$work/www/api/full.gz") bytes"
python3 "$here/../lib/machine_line.py"
echo "wrk 2 threads, ${seconds} s per run${BENCH_CPUS:+; server, nginx and wrk on cores $BENCH_CPUS only}"
echo "server: $threads threads, ${BENCH_STORE:-sqlite} store(s), request log to a file in batches;" \
    "nginx: $threads workers, open_file_cache, access log buffered (64 KB, flushed every second), sendfile, gzip_static"
BENCH_SECOND="$second" python3 "$here/pairs.py" "$base" "http://127.0.0.1:$nginx_port" "$token" "$version" \
    "$server_pid" "$pairs" "$seconds"
python3 "$here/../lib/machine_line.py" | sed 's/^machine:/machine, after the pairs:/'
