#!/usr/bin/env bash
# The main thread's longest block with the largest libraries the client
# accepts (see main_thread_bench.cpp), against the 50 ms target. Builds what
# it needs into build-bench/.
# Usage: bench/client/main_thread.sh [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
rounds="${1:-3}"
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSATZWERK_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target main_thread_bench >/dev/null
python3 "$here/../lib/machine_line.py"

# The client's real window and tray need a display; a private one when none is set.
run_bench() { QTWEBENGINE_DISABLE_SANDBOX=1 "$build/bench/client/main_thread_bench" "$rounds" 2> >(grep -v -E 'ERROR:|XDG_RUNTIME_DIR|Sandboxing' >&2); }
if [ -n "${DISPLAY:-}" ]; then
    run_bench
else
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f run_bench); build=$build rounds=$rounds run_bench"
fi
