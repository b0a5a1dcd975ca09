#!/bin/sh
# What a screen reader gets of the program's window, read over AT-SPI on a session bus of this
# test's own (read_accessible_tree.py says what each mode checks).
# Usage: accessible_tree.sh PROGRAM SITE PORT MODE   (MODE: page or names; needs a display)
set -eu
if [ -z "${LANCHUAN_OWN_BUS:-}" ]; then
    exec env LANCHUAN_OWN_BUS=1 dbus-run-session -- sh "$0" "$@"
fi
program=$1
site=$2
port=$3
mode=$4
here=$(dirname "$0")
# shellcheck source=../support/waits.sh
. "$here/../support/waits.sh"
# shellcheck source=../gui_helpers.sh
. "$here/../gui_helpers.sh"
begin_program_test

start_weather_site "$site" "$port" "$work/site.log"

page="$work/drives/d/Varnel/岚川天气助手/tmp.htm"
"$program" &
app=$!
wait_while_running "$app" "[ -s '$page' ]" 300 || fail "no forecast page was written"
program_window "$app" >/dev/null || fail "the program's window did not appear"
# Debian's python3, which has pyatspi, whatever python3 comes first on PATH.
/usr/bin/python3 "$here/read_accessible_tree.py" "$app" "$mode" "$page"
