# Shell helpers for the tests and scripts that drive the program's real window. Source it after
# tests/support/waits.sh.

# Prints the id of the visible top-level window of process $1, waiting up to 20 s for it.
# One walk of the window tree is racy: windows that other clients (the window manager measuring a
# frame, WebKit probing for GL) make and destroy within milliseconds can vanish under xdotool,
# which then dies with BadWindow. So a failed walk is simply walked again.
program_window() {
    tries=0
    while [ "$tries" -lt 200 ]; do
        found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1) || found=
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        kill -0 "$1" 2>/dev/null || return 1
        tries=$((tries + 1))
        sleep 0.1
    done
    return 1
}

# Prints its arguments on stderr and ends the script with status 1 (its EXIT trap runs).
fail() {
    echo "$*" >&2
    exit 1
}

# Starts the weather site SITE on 127.0.0.1:PORT logging to LOG, sets sitePid (the caller's
# trap ends it) and waits until this site answers: another one may hold the port.
start_weather_site() {
    "$1" --port "$2" --log "$3" >/dev/null 2>&1 &
    sitePid=$!
    wait_while_running "$sitePid" "curl -sf http://127.0.0.1:$2/control/fault?mode=none \
        >/dev/null && grep -q /control/fault '$3'" 300 ||
        fail "the weather site did not start on 127.0.0.1:$2"
}

# The usual start of a test that runs the program against the site: a scratch folder $work that
# holds the drive root, and a trap that ends the program ($app) and the site ($sitePid) and
# removes $work on every way out.
begin_program_test() {
    work=$(mktemp -d)
    export LANCHUAN_DRIVES="$work/drives"
    sitePid=
    app=
    trap end_program_test EXIT
    trap 'exit 1' INT TERM HUP
}
end_program_test() {
    # Nothing started here may outlive the test.
    [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
    [ -n "$sitePid" ] && kill "$sitePid" 2>/dev/null || true
    rm -rf "$work"
}
