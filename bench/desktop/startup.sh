#!/usr/bin/env bash
# Cold start and memory of the client, signed in with the 5,000-snippet
# library cached and unchanged on the real server, against a bare Qt
# WebEngine window whose page calls over QWebChannel, fetches the same
# library through a custom scheme, parses it and draws the same first screen
# (folder column, first rows); window hidden and shown, 7 interleaved pairs each, on a
# private headless desktop; then the tray menu for 2,000 snippets against a
# bare QMenu. Builds what it needs into build-bench/.
# Usage: bench/desktop/startup.sh [pairs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/bench_server.sh"
root="$here/../.."
pairs="${1:-7}"
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSATZWERK_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target satzwerk-server bare_webengine satzwerk_startup_bench tray_menu_bench >/dev/null

work="$(mktemp -d)"
server_pid=""
cleanup() {
    stop_processes "$server_pid"
    rm -rf "$work"
}
trap cleanup EXIT

password="Bench-Admin-1"
start_bench_server "$build/server/satzwerk-server" "$work/bench.db"
read -r token bytes < <(python3 "$root/bench/client/seed_library.py" "$base" "$password" 5000)
echo "library: 5000 snippets, answer of $bytes bytes"
python3 "$here/../lib/machine_line.py"

# Two homes, signed in with the library cached as the client writes it; the
# window shows at start when pinned.
for mode in hidden shown; do
    data="$work/$mode/.config/team.velmora.satzwerk"
    mkdir -p "$data"
    python3 - "$base" "$token" "$data" "$mode" <<'PY'
import json, sys, urllib.request
base, token, data, mode = sys.argv[1:]
request = urllib.request.Request(base + "/api/library?known=", headers={"Authorization": "Bearer " + token})
library = json.loads(urllib.request.urlopen(request).read())
# The bare window's library: the folders as compact JSON, as the client hands them to its page.
with open(data + "/../../library.json", "w", encoding="utf-8") as bare:
    json.dump(library["folders"], bare, ensure_ascii=False, separators=(",", ":"))
with open(data + "/library-cache.json", "w", encoding="utf-8") as cache:
    json.dump({"version": library["version"], "folders": library["folders"]}, cache, indent=2, ensure_ascii=False)
with open(data + "/config.json", "w", encoding="utf-8") as config:
    # As the client leaves it after a start that reached the server.
    json.dump({"server": base, "token": token, "pinned": mode == "shown", "autostart_initialized": True,
               "user_name": "Staff", "user_checked": True, "user_is_admin": False}, config, indent=2)
PY
done

"$root/tests/desktop/with-desktop" python3 "$here/startup.py" "$build/bench/desktop/satzwerk_startup_bench" \
    "$build/bench/desktop/bare_webengine" "$work/hidden" "$work/shown" "$pairs" "$work/hidden/library.json" \
    && "$root/tests/desktop/with-desktop" "$build/bench/desktop/tray_menu_bench" "$pairs" 2>/dev/null
