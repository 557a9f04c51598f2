#!/usr/bin/env bash
# Without a reachable display the client ends with its German start failure
# on stderr and exit code 1, not with Qt's abort; command-line arguments do
# not reach Qt, so "-platform offscreen" does not start it without one.
set -uo pipefail
SATZWERK=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

expect_start_failure() {
    local what=$1
    shift
    local output code
    output=$(HOME=$home XDG_CONFIG_HOME=$home/.config timeout 60 "$@" 2>&1 >/dev/null)
    code=$?
    [ "$code" -eq 1 ] || fail "$what: exit code $code, expected 1 (output: $output)"
    grep -q '^Satzwerk konnte nicht gestartet werden: ' <<<"$output" || fail "$what: no start failure text: $output"
    echo "ok: $what: $output"
}

expect_start_failure "no DISPLAY" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$SATZWERK"
expect_start_failure "unreachable DISPLAY" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711 "$SATZWERK"
expect_start_failure "-platform offscreen" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$SATZWERK" -platform offscreen
[ ! -e "$home/.config" ] || fail "a failed start wrote files"
