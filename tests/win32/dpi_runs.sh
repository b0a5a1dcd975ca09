#!/bin/sh
# The program at 96 and at 144 DPI (100 % and 150 % display scaling). Wine takes the DPI from
# HKCU\Control Panel\Desktop LogPixels when a session starts, so each run sets it and starts a new
# session. Under each: the program's first start (its window's size on X, its page written, a
# screenshot of the screen), then the DPI window test and the first-start window test, both with
# the program's manifest. At 144 the window must be 1.5 times its size at 96. Part of
# tests/win32/window_tests.sh: the weather site runs, the Wine prefix is exported, no Wine process
# runs, and the prefix is left at 96 DPI on every way out.
# Usage: tests/win32/dpi_runs.sh SCRATCH SHOTS_FOLDER PROGRAM.exe DPI_TEST.exe FIRST_START_TEST.exe
set -eu
scratch=$1
shots=$2
program_exe=$3
dpi_test=$4
first_start_test=$5
started=$(date +%s)

# shellcheck source=../support/waits.sh
. tests/support/waits.sh

end_wine_session() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
}
set_dpi() {
    /usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$1" /f >/dev/null 2>&1
    end_wine_session
}
program=
finish() {
    status=$?
    end_wine_session
    if [ -n "$program" ]; then
        wait "$program" 2>/dev/null || true
    fi
    set_dpi 96 || true
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

drive_d=$scratch/drive-d
faults=0
fault() {
    echo "dpi_runs: at $dpi DPI: $*" >&2
    faults=$((faults + 1))
}
mkdir -p "$shots"
for dpi in 96 144; do
    end_wine_session
    set_dpi "$dpi"
    find "$drive_d" -mindepth 1 -delete
    /usr/lib/wine/wine64 "$program_exe" >"$scratch/dpi-$dpi.out" 2>&1 &
    program=$!
    wait_while_running "$program" "find '$drive_d' -name tmp.htm -size +0 | grep -q ." 300 ||
        fault "no tmp.htm appeared"
    window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -n 1)
    width=0
    height=0
    geometry=
    if [ -n "$window" ]; then
        geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || true)
        width=$(printf '%s\n' "$geometry" | sed -n 's/^WIDTH=//p')
        height=$(printf '%s\n' "$geometry" | sed -n 's/^HEIGHT=//p')
    else
        fault "no window on X"
    fi
    eval "width_$dpi=${width:-0} height_$dpi=${height:-0}"
    # A moment for the view to take the page just written before the screenshot, which is for
    # people to look at; the checks are the sizes above and the window tests below.
    sleep 2
    import -window root "$shots/dpi-$dpi.png" || fault "no screenshot"
    echo "dpi_runs: at $dpi DPI the program's window is ${width} x ${height} on X" \
        "(screenshot $shots/dpi-$dpi.png)"
    end_wine_session
    wait "$program" 2>/dev/null || true
    program=
    for test in "$dpi_test" "$first_start_test"; do
        name=$(basename "$test" .exe)
        if LANCHUAN_EXPECT_DPI=$dpi /usr/lib/wine/wine64 "$test" \
            --gtest_filter='DpiWindowTest.*:SiteQueryTest.FirstStart*' \
            >"$scratch/dpi-$dpi-$name.out" 2>&1; then
            echo "dpi_runs: at $dpi DPI $name passed"
            grep '^dpi ' "$scratch/dpi-$dpi-$name.out" || true
        else
            fault "$name failed:"
            grep -E 'Failure|Expected|Which is|Value of|actual|error' \
                "$scratch/dpi-$dpi-$name.out" >&2 || tail -n 20 "$scratch/dpi-$dpi-$name.out" >&2
        fi
        end_wine_session
    done
done
# The X window is the client area, whose frame the system draws at each DPI's own size, so the
# ratio is 1.5 within 2 %: 100 * at144 / at96 between 147 and 153.
check_ratio() {
    what=$1
    at96=$2
    at144=$3
    dpi=144
    if [ "${at96:-0}" -le 0 ] || [ "${at144:-0}" -le 0 ]; then
        fault "no $what measured at both DPIs"
        return
    fi
    ratio=$((100 * at144 / at96))
    if [ "$ratio" -lt 147 ] || [ "$ratio" -gt 153 ]; then
        fault "the window's $what is $at144 px where 96 DPI gives $at96 ($ratio %)"
    else
        echo "dpi_runs: the window's $what at 144 DPI is $ratio % of that at 96"
    fi
}
# shellcheck disable=SC2154
check_ratio width "$width_96" "$width_144"
# shellcheck disable=SC2154
check_ratio height "$height_96" "$height_144"
echo "dpi_runs: $(($(date +%s) - started)) s for the two DPIs"
[ "$faults" -eq 0 ]
