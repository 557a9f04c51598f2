#!/usr/bin/env bash
# A full sync pass of a 5,000-snippet library served by the real snippet
# server, against a bare libcurl program fetching, writing and flushing the
# same bytes, in interleaved pairs in one process; and the main thread's
# worst stall during a pass. Builds what it needs into build-bench/.
# Usage: bench/client/run.sh [pairs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/bench_server.sh"
root="$here/../.."
pairs="${1:-7}"
build="$root/build-bench"
snippets="${BENCH_SNIPPETS:-5000}" # BENCH_SNIPPETS=40000 comes near the client's size cap

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSATZWERK_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target satzwerk-server sync_pass_bench >/dev/null

work="$(mktemp -d)"
server_pid=""
cleanup() {
    stop_processes "$server_pid"
    rm -rf "$work"
}
trap cleanup EXIT

password="Bench-Admin-1"
start_bench_server "$build/server/satzwerk-server" "$work/bench.db"

read -r token bytes < <(python3 "$here/seed_library.py" "$base" "$password" "$snippets")
echo "library: $snippets snippets, answer of $bytes bytes"
python3 "$here/../lib/machine_line.py"

# The client's real window and tray need a display; a private one when none is set.
run_bench() { QTWEBENGINE_DISABLE_SANDBOX=1 "$build/bench/client/sync_pass_bench" "$base" "$token" "$pairs"; }
if [ -n "${DISPLAY:-}" ]; then
    run_bench
else
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f run_bench); base=$base token=$token pairs=$pairs build=$build run_bench"
fi
