#!/bin/sh
# weather-site.exe in a console under Wine stops cleanly on Ctrl+C: it prints its stop line and
# exits 0. Wine turns a ^C typed on the terminal of its console into CTRL_C_EVENT (a process
# started without a terminal gets no console event at all, and GenerateConsoleCtrlEvent fails
# there), so the program runs on a pseudo-terminal made by script(1).
# Usage: site_ctrl_c_test.sh weather-site.exe   (in scripts/test-windows' Wine environment)
set -eu
exe=$1
wine=/usr/lib/wine/wine64
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lanchuan-ctrl-c-XXXXXX")
out=$scratch/console
: >"$out"
script_pid=
finish() {
    status=$?
    # The program is script's child; ended by its own id, and script with it.
    if [ -n "$script_pid" ]; then
        for child in $(pgrep -P "$script_pid" || true); do
            kill -KILL "$child" 2>/dev/null || true
        done
        kill -KILL "$script_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# What the console shows, without Wine's cursor escapes around every character (it moves the
# cursor one column on for a space).
shown() {
    sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' "$out" | tr -d '\r'
}

# The keyboard: ^C once the site listens, then kept open until the site has gone, at most 30 s;
# nothing more once the program has gone.
keyboard() {
    for _ in $(seq 300); do
        [ -f "$scratch/gone" ] && return
        shown | grep -q 'weather-site: listening on' && break
        sleep 0.1
    done
    printf '\003'
    for _ in $(seq 300); do
        [ -f "$scratch/gone" ] && break
        shown | grep -q 'weather-site: stopped' && break
        sleep 0.1
    done
}

keyboard | script -qfec "$wine '$exe' --port 0" /dev/null >"$out" 2>&1 &
script_pid=$!
waited=0
while kill -0 "$script_pid" 2>/dev/null && [ "$waited" -lt 400 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
touch "$scratch/gone"
if kill -0 "$script_pid" 2>/dev/null; then
    echo "site_ctrl_c_test: weather-site.exe still runs 40 s after it started" >&2
    shown >&2
    exit 1
fi
status=0
wait "$script_pid" || status=$?
script_pid=
if ! shown | grep -q 'weather-site: stopped (Ctrl+C)' || [ "$status" -ne 0 ]; then
    echo "site_ctrl_c_test: no clean stop on Ctrl+C (exit status $status); the console showed:" >&2
    shown >&2
    exit 1
fi
shown
