#!/bin/sh
# The program on a machine without drive D: whose Program Files and system folder cannot be
# written (a standard user's Windows): it must show a forecast, keep its data and settings in the
# user's local application data, and read them back at the next start.
# Usage: closed_fallbacks.sh PROGRAM SITE PORT   (needs a display with a window manager)
set -eu
# Root writes through permission bits, so as root the two folders become read-only bind mounts
# in a mount namespace of this test's own; the mounts end with it.
if [ "$(id -u)" = 0 ] && [ -z "${LANCHUAN_OWN_MOUNTS:-}" ]; then
    exec env LANCHUAN_OWN_MOUNTS=1 unshare --mount --propagation private sh "$0" "$@"
fi
program=$1
site=$2
port=$3
here=$(dirname "$0")
work=$(mktemp -d)
drives="$work/drives"
export LANCHUAN_DRIVES="$drives"
sitePid=
app=
cleanup() {
    [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
    [ -n "$sitePid" ] && kill "$sitePid" 2>/dev/null || true
    for folder in "$drives/c/Program Files" "$drives/c/WINDOWS/system32"; do
        umount "$folder" 2>/dev/null || chmod u+w "$folder" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# shellcheck source=../support/waits.sh
. "$here/../support/waits.sh"
# shellcheck source=../gui_helpers.sh
. "$here/../gui_helpers.sh"

# Drive C: only, with its two fallback folders closed.
mkdir -p "$drives/c/WINDOWS/system32" "$drives/c/WINDOWS/Temp" "$drives/c/Program Files"
for folder in "$drives/c/Program Files" "$drives/c/WINDOWS/system32"; do
    if [ -n "${LANCHUAN_OWN_MOUNTS:-}" ]; then
        mount --bind "$folder" "$folder"
        mount -o remount,bind,ro "$folder"
    else
        chmod a-w "$folder"
    fi
done
appdata="$drives/c/Documents and Settings/User/Local Settings/Application Data/Varnel"
data="$appdata/岚川天气助手"
settings="$appdata/Rederizoza.p"

start_weather_site "$site" "$port" "$work/site.log"

# Starts the program, waits for the query of the page $1 and for the page on disk, closes the
# window with Esc and waits for the program's end.
run_once() {
    : >"$work/site.log"
    rm -f "$data/tmp.htm"
    "$program" &
    app=$!
    wait_while_running "$app" "grep -q '$1' '$work/site.log'" 300 ||
        fail "no query for $1 reached the site"
    wait_while_running "$app" "[ -s '$data/tmp.htm' ]" 300 || fail "$1: no forecast page in $data"
    grep -q '<table' "$data/tmp.htm" || fail "$1: the page holds no forecast table"
    window=$(program_window "$app") || fail "$1: the program's window did not appear"
    xdotool windowactivate --sync "$window" key Escape
    wait_for "! kill -0 $app 2>/dev/null" 50 || fail "$1: the program still runs after Esc"
    status=0
    wait "$app" || status=$?
    app=
    [ "$status" -eq 0 ] || fail "$1: the program ended with status $status"
}

setting() {
    iconv -f GBK -t UTF-8 "$settings" | tr -d '\r' | grep -x "$1" >/dev/null
}

run_once '/ChangPing.htm'
[ -f "$appdata/用户注意.txt" ] || fail "no notice in $appdata"
[ -f "$settings" ] || fail "no settings file in $appdata"
setting '位置=0' || fail "closing saved no window state in $settings"
[ ! -e "$drives/d" ] || fail "drive D: was made"
[ -z "$(ls -A "$drives/c/Program Files")" ] || fail "something was written under Program Files"
[ -z "$(ls -A "$drives/c/WINDOWS/system32")" ] || fail "something was written in system32"
[ ! -e "$data/city.dat" ] || fail "city.dat is left after the close"
ls "$data/image" | grep -c '^b[0-9]*\.gif$' | grep -qx 32 || fail "not the 32 icons in $data"
echo "first start: forecast shown, data and settings in the local application data"

# A province picked in an earlier run (广东, index 2) is read back from there.
printf '%s\r\n' '组合框1.现行选中项=2' | iconv -f UTF-8 -t GBK >>"$settings"
run_once '/GuangZhou.htm'
setting '组合框1.现行选中项=2' || fail "the saved province is lost"
setting '位置=0' || fail "the saved window state is lost"
echo "second start: the saved province is used"
