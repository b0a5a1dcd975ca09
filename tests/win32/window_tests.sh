#!/bin/sh
# The window part of scripts/test-windows: the Windows program's window suites (ctest label gui)
# under Wine, with the Linux-built weather site on loopback. Runs inside scripts/with-display and
# the machine's display lock, in the Wine prefix the caller made and exported (WINEPREFIX and the
# rest), with no Wine process running yet: the first Wine process of a session starts its desktop,
# and the desktop keeps the display driver it found for the whole session.
# Usage: tests/win32/window_tests.sh SCRATCH LOG   (from the top of the source tree)
set -eu
scratch=$1
log=$2
port=8936
started=$(date +%s)

site=
linux_program=
stop_all() {
    status=$?
    # No Wine process may outlive this display: the next session must start its own desktop.
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    [ -n "$linux_program" ] && kill "$linux_program" 2>/dev/null || true
    [ -n "$site" ] && kill "$site" 2>/dev/null || true
    wait 2>/dev/null || true
    echo "window_tests: $(($(date +%s) - started)) s under the display lock"
    exit "$status"
}
trap stop_all EXIT
trap 'exit 1' INT TERM HUP

# shellcheck source=../support/waits.sh
. tests/support/waits.sh

build/weather-site --port "$port" --log "$scratch/site.log" >"$scratch/site.out" 2>&1 &
site=$!
# Only an answer this site logged counts: another one may hold the port.
if ! wait_while_running "$site" "curl -sf http://127.0.0.1:$port/control/fault?mode=none \
        >/dev/null && grep -q /control/fault '$scratch/site.log'" 300; then
    echo "window_tests: the weather site did not start on 127.0.0.1:$port" >&2
    cat "$scratch/site.out" >&2
    exit 1
fi

# What the Linux program writes for the first start (北京 / 昌平) against this same site: the
# Windows program's tmp.htm must be the same bytes.
linux_page="$scratch/linux-drives/d/Varnel/岚川天气助手/tmp.htm"
LANCHUAN_DRIVES=$scratch/linux-drives build/lanchuan-weather >"$scratch/linux-program.out" 2>&1 &
linux_program=$!
if ! wait_while_running "$linux_program" "[ -s '$linux_page' ]" 600; then
    echo "window_tests: the Linux program wrote no tmp.htm" >&2
    cat "$scratch/linux-program.out" >&2
    exit 1
fi
# Taken once a second look finds the same bytes, so that no write is still under way.
reference=$scratch/linux-tmp.htm
cp "$linux_page" "$reference"
tries=0
while sleep 0.3 && ! cmp -s "$linux_page" "$reference"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 20 ]; then
        echo "window_tests: the Linux program's tmp.htm does not settle" >&2
        exit 1
    fi
    cp "$linux_page" "$reference"
done
kill "$linux_program"
wait "$linux_program" 2>/dev/null || true
linux_program=

# Wine sees the machine's root as drive Z:.
windows_path() {
    printf 'Z:%s\n' "$1" | tr / '\\'
}
LANCHUAN_WINE_SITE_LOG=$(windows_path "$scratch/site.log")
LANCHUAN_LINUX_TMP_HTM=$(windows_path "$reference")
export LANCHUAN_WINE_SITE_LOG LANCHUAN_LINUX_TMP_HTM

ctest --test-dir build-win --output-on-failure --timeout 120 -L gui >"$log" 2>&1

# One copy at a time, the Windows way (a mutex in the session): a second start of the program
# ends at once, opens no second window and leaves the first copy's city table in place. The first
# copy ends with the session, in stop_all.
caption="岚川天气助手 v$(sed -n 's/^project(lanchuan_weather VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
table=$scratch/drive-d/Varnel/岚川天气助手/city.dat
windows_of_program() {
    xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | wc -l
}
/usr/lib/wine/wine64 build-win/lanchuan-weather.exe >"$scratch/first-copy.out" 2>&1 &
first_copy=$!
if ! wait_while_running "$first_copy" "[ \$(windows_of_program) -ge 1 ] && [ -f '$table' ]" 300; then
    echo "window_tests: the program's window or city table did not appear" >&2
    exit 1
fi
/usr/lib/wine/wine64 build-win/lanchuan-weather.exe >"$scratch/second-copy.out" 2>&1 &
second_copy=$!
if ! wait_for "! kill -0 $second_copy 2>/dev/null" 150; then
    echo "window_tests: a second copy of the program still runs after 15 s" >&2
    exit 1
fi
if [ ! -f "$table" ] || [ "$(windows_of_program)" -ne 1 ] || ! kill -0 "$first_copy"; then
    echo "window_tests: the second copy disturbed the first (city table, windows, process)" >&2
    exit 1
fi
echo "window_tests: a second copy ended at once and left the first one whole"

# The first start again under the code pages 950, 1252 and 936 (tests/win32/locale_runs.sh).
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
locale_status=0
sh tests/win32/locale_runs.sh "$scratch" "$reference" "$caption" build-win/lanchuan-weather.exe \
    build-win/tests/win32/test_win32_site_query.exe || locale_status=$?

# The program at 96 and 144 DPI (tests/win32/dpi_runs.sh); the screenshots stay in build-win/.
sh tests/win32/dpi_runs.sh "$scratch" build-win/dpi-screenshots build-win/lanchuan-weather.exe \
    build-win/tests/win32/test_win32_dpi.exe build-win/tests/win32/test_win32_site_query.exe
[ "$locale_status" -eq 0 ]
