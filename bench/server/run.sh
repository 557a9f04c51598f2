#!/usr/bin/env bash
# Requests per second for GET /api/library against a 5,000-snippet library,
# once answered "unchanged" (the client's usual poll) and once in full.
# Usage: bench/server/run.sh [path/to/satzwerk-server] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="${1:-$here/../../build/server/satzwerk-server}"
seconds="${2:-10}"
snippets=5000
for tool in wrk curl python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps)" >&2; exit 1; }
done

work="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

password="Bench-Admin-1"
SATZWERK_ADMIN_PASSWORD="$password" "$binary" --db "$work/bench.db" --listen 127.0.0.1:0 --admin admin \
    >"$work/out" 2>"$work/err" &
server_pid=$!
for _ in $(seq 100); do
    address="$(grep -o 'event=listening address=[^ ]*' "$work/err" | cut -d= -f3 || true)"
    [ -n "$address" ] && break
    sleep 0.1
done
[ -n "$address" ] || { cat "$work/err" >&2; exit 1; }
base="http://$address"

read -r token version visible < <(python3 "$here/seed.py" "$base" "$password" "$snippets")
bytes="$(curl -s -H "Authorization: Bearer $token" "$base/api/library?known=" | wc -c)"
echo "library: $snippets snippets, staff member sees $visible (full answer $bytes bytes)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

run() {
    local label="$1" url="$2"
    local rps
    rps="$(wrk -t2 -c16 -d"${seconds}s" -H "Authorization: Bearer $token" "$url" | awk '/Requests\/sec/ {print $2}')"
    printf '%-34s %10s requests/s\n' "$label" "$rps"
}
run "GET /api/library unchanged" "$base/api/library?known=$version"
run "GET /api/library full answer" "$base/api/library?known="
