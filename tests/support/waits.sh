# Waits for the scripts and tests that start a process and then look at what it writes. Source it.
# A file a background process writes (through a redirect, a port file, a log) may not exist yet
# when the first look comes: every look here tolerates that, and a wait on a process gives up at
# once when the process has ended instead of sitting out its whole limit.

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
    tries=0
    until eval "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -ge "$2" ] && return 1
        sleep 0.1
    done
}

# Waits up to $3 tenths of a second for the command $2 to succeed while process $1 runs; fails
# as soon as that process has ended.
wait_while_running() {
    tries=0
    until eval "$2" 2>/dev/null; do
        # One last look: it may have written and ended since the look above.
        if ! kill -0 "$1" 2>/dev/null; then
            eval "$2" 2>/dev/null
            return
        fi
        tries=$((tries + 1))
        [ "$tries" -ge "$3" ] && return 1
        sleep 0.1
    done
}

# Prints the first group of the sed expression $2 found in file $1, or nothing while the file is
# missing or holds no such line.
first_match() {
    [ -f "$1" ] && sed -n "$2" "$1" | head -n 1
}
