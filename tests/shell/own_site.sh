#!/bin/sh
# With nothing on the site's port, the program starts the weather site installed beside it and
# shows a forecast page from it. Two programs started together leave exactly one site, which
# outlives them. Here the site's forecast service is a closed loopback port, so the page is the
# site's marked sample page: the site falls back honestly, nothing leaves the machine.
# Usage: own_site.sh PROGRAM PORT   (PROGRAM with weather-site beside it; needs a display)
set -eu
program=$1
port=$2
here=$(dirname "$0")
work=$(mktemp -d)
export LANCHUAN_DRIVES="$work/drives"
unset LANCHUAN_SITE_START
# A word that marks this test's sites among every process of the machine.
export LANCHUAN_SITE_OPTIONS="--forecast-api http://127.0.0.1:9/v1/forecast \
--geocoding-api http://127.0.0.1:9/v1/search --upstream-timeout 2 --cache-dir $work/cache \
--log $work/site.log"
first=
second=
cleanup() {
    for copy in $first $second; do
        kill -9 "$copy" 2>/dev/null || true
    done
    pkill -f -- "--cache-dir $work/cache" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# shellcheck source=../support/waits.sh
. "$here/../support/waits.sh"
# shellcheck source=../gui_helpers.sh
. "$here/../gui_helpers.sh"

sites() {
    pgrep -f -- "--cache-dir $work/cache" | wc -l
}

if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
    fail "something already answers on port $port: the test needs it free"
fi
data="$work/drives/d/Varnel/岚川天气助手"

"$program" &
first=$!
"$program" &
second=$!
# Either may be the copy that runs on: the other ends at once.
wait_for "! kill -0 $first 2>/dev/null || ! kill -0 $second 2>/dev/null" 100 ||
    fail "both copies still run after 10 s"
if ! kill -0 "$first" 2>/dev/null; then
    first=$second
fi
second=
wait_while_running "$first" "[ -s '$data/tmp.htm' ]" 300 || fail "no forecast page in $data"
grep -q '<table' "$data/tmp.htm" || fail "the page holds no forecast table"
grep -q 'ChangPing.htm' "$work/site.log" || fail "the site's log shows no query for the page"
[ "$(sites)" -eq 1 ] || fail "$(sites) sites run, not one"
echo "two starts: one site, started by the program, and its page shown"

window=$(program_window "$first") || fail "the program's window did not appear"
xdotool windowactivate --sync "$window" key Escape
wait_for "! kill -0 $first 2>/dev/null" 50 || fail "the program still runs after Esc"
wait "$first" || true
first=
[ "$(sites)" -eq 1 ] || fail "the site ended with the program"
echo "after the program's end: the site still serves until it is idle"
