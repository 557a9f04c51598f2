#!/usr/bin/env bash
# A known user's sign-ins while strangers flood sign-in from rotating
# addresses, against the real server on loopback (SQLite, default settings
# but --trust-proxy, so the strangers' addresses come from X-Forwarded-For).
# Prints the share that succeeded, p50/p99 and the p99's ratio to the 3 s
# target, next to the same sign-ins without the flood and the machine line.
# Builds what it needs into build-bench/.
# Usage: bench/server/sign_in_flood.sh [sign-ins]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/bench_server.sh"
root="$here/../.."
build="$root/build-bench"
count="${1:-40}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSATZWERK_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target satzwerk-server sign_in_flood_bench >/dev/null

work="$(mktemp -d)"
server_pid=""
cleanup() {
    stop_processes "$server_pid"
    rm -rf "$work"
}
trap cleanup EXIT

password="Bench-Admin-1"
start_bench_server "$build/server/satzwerk-server" "$work/bench.db" --trust-proxy
python3 - "$base" "$password" <<'PY'
import json, sys, urllib.request
base, admin_password = sys.argv[1], sys.argv[2]
def call(method, path, token=None, body=None):
    request = urllib.request.Request(base + path, data=None if body is None else json.dumps(body).encode(), method=method)
    request.add_header("Content-Type", "application/json")
    request.add_header("X-Forwarded-For", "10.77.1.5")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request) as answer:
        return json.loads(answer.read() or b"null")
admin = call("POST", "/api/login", body={"username": "admin", "password": admin_password})["token"]
call("POST", "/api/admin/users", admin, {"username": "erika", "displayName": "Erika", "password": "Start-Passwort-1", "isAdmin": False})
erika = call("POST", "/api/login", body={"username": "erika", "password": "Start-Passwort-1"})["token"]
call("POST", "/api/me/password", erika, {"currentPassword": "Start-Passwort-1", "newPassword": "Eigenes-Passwort-1"})
PY
python3 "$here/../lib/machine_line.py"
address="${base#http://}"
"$build/bench/server/sign_in_flood_bench" "${address%:*}" "${address##*:}" erika Eigenes-Passwort-1 "$count"
