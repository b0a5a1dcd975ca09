#!/bin/sh
# The waits of tests/support/waits.sh under set -eu, as the scripts use them: a file that a
# background redirect has not created yet, a process that ends without writing, and one that
# has written and ended before the wait.
set -eu
here=$(dirname "$0")
. "$here/waits.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lanchuan-waits-XXXXXX")
child=
finish() {
    status=$?
    [ -n "$child" ] && kill -KILL "$child" 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() {
    echo "waits_test: FAIL: $1" >&2
    failures=$((failures + 1))
}

# The redirect's file appears only once the job has started; the line comes later still.
(sleep 0.3 && echo 'listening on port 4711' && sleep 30) >"$work/late" 2>&1 &
child=$!
port_of_late() {
    first_match "$work/late" 's/^listening on port \([0-9]*\)$/\1/p'
}
if wait_while_running "$child" '[ -n "$(port_of_late)" ]' 100; then
    [ "$(port_of_late)" = 4711 ] || fail "read port '$(port_of_late)', not 4711"
else
    fail "no port read from a file its writer creates late"
fi
kill -KILL "$child"
child=

# A process that ends without writing: the wait gives up at once, not after its 60 s.
sh -c 'sleep 0.2; exit 3' >"$work/never" &
child=$!
begun=$(date +%s)
if wait_while_running "$child" "grep -q ready '$work/never'" 600; then
    fail "a wait on an ended process succeeded"
fi
[ $(($(date +%s) - begun)) -lt 30 ] || fail "the wait sat out its limit after the process ended"
child=

# A process that wrote and ended before the wait began still counts as ready: what it wrote is
# looked at before whether it runs.
sh -c "echo ready >'$work/quick'" &
child=$!
wait "$child" 2>/dev/null || true
wait_while_running "$child" "grep -q ready '$work/quick'" 100 ||
    fail "a line written just before the writer ended was missed"
child=

# No file at all: a bounded wait fails without tripping set -e.
if wait_for "[ -s '$work/absent' ]" 3; then
    fail "a wait for a file nobody writes succeeded"
fi
[ -z "$(first_match "$work/absent" 's/x/y/p')" ] || fail "first_match read a missing file"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "waits_test: all checks passed"
