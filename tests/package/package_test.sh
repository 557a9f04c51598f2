#!/usr/bin/env bash
# The two Debian packages as an administrator meets them: built from this
# build tree with CPack, installed with apt on this machine, the installed
# client started on a private desktop and the installed server run as its own
# user; both are purged again at the end, so the machine is left as it was.
# Needs root for apt-get; skipped (77) without it, and when a package or the
# user "satzwerk" is there already (this test must not remove them).
set -uo pipefail
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ARTIFACTS=$BUILD/artifacts/package

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
skip() { echo "skipped: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "installing packages needs root"
apt_get() { DEBIAN_FRONTEND=noninteractive timeout 300 apt-get -y -q -o DPkg::Lock::Timeout=120 "$@"; }
# Present while this test's packages are installed: a run stopped by force
# (CTest's time-out kills without a trap) is cleaned up by the next one.
marker=/var/tmp/satzwerk-package-test.installed
if [ -e "$marker" ]; then
    # Its server ends by its own time-out; the user can only go after it.
    for _ in $(seq 70); do pgrep -u satzwerk >/dev/null || break; sleep 1; done
    apt_get purge satzwerk satzwerk-server >/dev/null 2>&1 && rm -f "$marker"
fi
for package in satzwerk satzwerk-server; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
        skip "$package is installed on this machine already"
    fi
done
getent passwd satzwerk >/dev/null && skip "a user satzwerk exists already"

work=$(mktemp -d)
installed=0
server_pid=
data=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    [ -n "$data" ] && rm -rf "$data"
    if [ "$installed" = 1 ]; then
        apt_get purge satzwerk satzwerk-server >"$work/purge.log" 2>&1 && rm -f "$marker" || cat "$work/purge.log" >&2
    fi
    rm -rf "$work"
}
# Also on Ctrl+C or a plain kill: the packages must go again.
trap cleanup EXIT
trap 'exit 1' INT TERM
mkdir -p "$ARTIFACTS"

# --- Build and look inside -------------------------------------------------
timeout 480 cpack -G DEB -B "$work/debs" --config "$BUILD/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack could not build the packages"; }
client_deb=$(echo "$work"/debs/satzwerk_*.deb)
server_deb=$(echo "$work"/debs/satzwerk-server_*.deb)
[ -f "$client_deb" ] && [ -f "$server_deb" ] || fail "packages missing: $(ls "$work/debs")"
check_contents() {
    local deb=$1
    shift
    local listing
    listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for path in "$@"; do
        grep -qx "\\.$path" <<<"$listing" || fail "$(basename "$deb") lacks $path"
    done
}
check_contents "$client_deb" /usr/bin/satzwerk /usr/share/applications/team.velmora.satzwerk.desktop \
    /usr/share/icons/hicolor/128x128/apps/team.velmora.satzwerk.png \
    /usr/share/icons/hicolor/16x16/apps/team.velmora.satzwerk.png
check_contents "$server_deb" /usr/bin/satzwerk-server /usr/lib/systemd/system/satzwerk-server.service \
    /etc/default/satzwerk-server
dpkg-deb -f "$client_deb" Depends | grep -q 'libqt6webenginecore6' || fail "the client does not depend on Qt WebEngine"
dpkg-deb -f "$server_deb" Depends | grep -q 'libsodium' || fail "the server does not depend on libsodium"
[ "$(dpkg-deb -I "$server_deb" conffiles)" = /etc/default/satzwerk-server ] || fail "the settings file is no conffile"
if command -v desktop-file-validate >/dev/null; then
    dpkg-deb -x "$client_deb" "$work/client-files"
    desktop-file-validate "$work/client-files/usr/share/applications/team.velmora.satzwerk.desktop" \
        || fail "the desktop entry is not valid"
fi
pass "both packages built: $(du -h "$client_deb" "$server_deb" | awk '{printf "%s %s  ", $1, $2}' | sed "s|$work/debs/||g")"

# --- Install with apt --------------------------------------------------------
installed=1
touch "$marker"
apt_get install "$client_deb" "$server_deb" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
pass "apt-get installed both packages"

# systemd warns on stderr and still answers 0; any word about our unit fails.
verify=$(timeout 60 systemd-analyze verify /usr/lib/systemd/system/satzwerk-server.service 2>&1)
verify_code=$?
[ "$verify_code" -eq 0 ] || fail "systemd-analyze verify refuses the unit: $verify"
grep -i 'satzwerk' <<<"$verify" && fail "systemd-analyze verify warns about the unit"
exposure=$(timeout 60 systemd-analyze security --offline=true /usr/lib/systemd/system/satzwerk-server.service 2>&1 \
    | sed -n 's/.*Overall exposure level for satzwerk-server.service: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.5) }' \
    || fail "the unit's hardening is weaker than expected (systemd-analyze security: ${exposure:-no answer})"
pass "systemd-analyze verify accepts the unit; its exposure level is $exposure"

IFS=: read -r _ _ uid _ _ home shell < <(getent passwd satzwerk) || fail "no system user satzwerk"
[ "$uid" -lt 1000 ] && [ "$home" = /var/lib/satzwerk-server ] && [ "$shell" = /usr/sbin/nologin ] \
    || fail "satzwerk is no system user: uid $uid, home $home, shell $shell"
[ "$(stat -c '%U %a' /var/lib/satzwerk-server)" = "satzwerk 700" ] || fail "the state folder is not private"
pass "system user satzwerk with a private /var/lib/satzwerk-server"

# --- The installed server as its user ------------------------------------------
data=$(runuser -u satzwerk -- mktemp -d) || fail "user satzwerk cannot make a temporary folder"
runuser -u satzwerk -- env -i PATH=/usr/bin:/bin SATZWERK_LISTEN=127.0.0.1:0 SATZWERK_DB="$data/satzwerk.db" \
    timeout 60 /usr/bin/satzwerk-server >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q 'event=listening' "$work/server.err" && break; sleep 0.1; done
address=$(grep -o 'address=[^ ]*' "$work/server.err" | head -1 | cut -d= -f2)
[ -n "$address" ] || fail "the installed server does not listen: $(cat "$work/server.err")"
password=$(sed -n 's/^ *Startpasswort: //p' "$work/server.out")
[ -n "$password" ] || fail "the installed server printed no start password"
answer=$(curl -s -m 10 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
    -d "{\"username\":\"admin\",\"password\":\"$password\"}" "http://$address/api/login")
[ "$answer" = 200 ] || fail "signing in with the printed start password answers $answer"
[ "$(stat -c '%U %a' "$data/satzwerk.db")" = "satzwerk 600" ] || fail "the database is not private to satzwerk"
runuser -u satzwerk -- /usr/bin/satzwerk-server --db "$data/satzwerk.db" backup "$data/copy.db" 2>"$work/backup.err" \
    || fail "backup as user satzwerk failed: $(cat "$work/backup.err")"
kill "$server_pid"
wait "$server_pid" 2>/dev/null
server_pid=
pass "the installed server runs as satzwerk, signs in its first administrator and backs up"

# --- The installed client on a private desktop ---------------------------------
timeout 180 "$HERE/../desktop/with-desktop" "$HERE/installed_client.sh" /usr/bin/satzwerk "$ARTIFACTS" \
    || fail "the installed client did not start"

# --- Purge ---------------------------------------------------------------------
apt_get purge satzwerk satzwerk-server >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "purge failed"; }
installed=0
rm -f "$marker"
for path in /usr/bin/satzwerk /usr/bin/satzwerk-server /etc/default/satzwerk-server /var/lib/satzwerk-server \
    /usr/lib/systemd/system/satzwerk-server.service; do
    [ ! -e "$path" ] || fail "$path is left after purge"
done
getent passwd satzwerk >/dev/null && fail "the user satzwerk is left after purge"
getent group satzwerk >/dev/null && fail "the group satzwerk is left after purge"
pass "purge leaves nothing behind"
