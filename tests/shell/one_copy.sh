#!/bin/sh
# A second start while the program runs brings the running window to the front and ends at once:
# it opens no window of its own and deletes nothing (the first copy's city table stays). Once the
# first copy has ended, the next start runs normally.
# Usage: one_copy.sh PROGRAM   (needs a display with a window manager)
set -eu
program=$1
here=$(dirname "$0")
work=$(mktemp -d)
export LANCHUAN_DRIVES="$work/drives"
first=
second=
cleanup() {
    [ -n "$first" ] && kill -9 "$first" 2>/dev/null || true
    [ -n "$second" ] && kill -9 "$second" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# shellcheck source=../support/waits.sh
. "$here/../support/waits.sh"
# shellcheck source=../gui_helpers.sh
. "$here/../gui_helpers.sh"

table="$work/drives/d/Varnel/岚川天气助手/city.dat"

"$program" &
first=$!
window=$(program_window "$first") || fail "the first copy's window did not appear"
wait_while_running "$first" "[ -f '$table' ]" 300 || fail "the first copy wrote no city table"
xdotool windowminimize --sync "$window"

"$program" &
second=$!
wait_for "! kill -0 $second 2>/dev/null" 100 || fail "the second copy still runs after 10 s"
status=0
wait "$second" || status=$?
second=
[ "$status" -eq 0 ] || fail "the second copy ended with status $status"
kill -0 "$first" 2>/dev/null || fail "the first copy has ended"
[ -f "$table" ] || fail "the second copy deleted the first copy's city table"
wait_for "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $window ]" 50 ||
    fail "the first copy's window was not brought to the front"
echo "second start: the first window is in front, its city table kept"

xdotool windowactivate --sync "$window" key Escape
wait_for "! kill -0 $first 2>/dev/null" 50 || fail "the first copy still runs after Esc"
wait "$first" || true
first=

"$program" &
first=$!
window=$(program_window "$first") || fail "after the first copy ended, a new start opened no window"
xdotool windowactivate --sync "$window" key Escape
wait_for "! kill -0 $first 2>/dev/null" 50 || fail "the new copy still runs after Esc"
wait "$first" || true
first=
echo "start after the end: runs normally"
