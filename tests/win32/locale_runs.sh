#!/bin/sh
# The program's first start under three system code pages. Wine takes the ANSI code page from
# LC_ALL (950 for zh_TW, 1252 for en_US, 936 for zh_CN), as Windows takes it from the system's
# "language for non-Unicode programs". Under each: the caption must reach X as the right UTF-8
# name, the data folder must have its Chinese name on disk, tmp.htm must be the Linux program's
# bytes (so the same in all three), and the program's own boxes must read back 北京 / 昌平 (the
# first-start window test, run once more). Part of tests/win32/window_tests.sh: the weather site
# runs, the Wine prefix and LOCPATH (with the three locales compiled) are exported, no Wine
# process runs, and the caller ends Wine on every way out.
# Usage: tests/win32/locale_runs.sh SCRATCH LINUX_TMP_HTM CAPTION PROGRAM.exe [FIRST_START_TEST.exe]
set -eu
scratch=$1
reference=$2
caption=$3
program_exe=$4
boxes_test=${5:-}
started=$(date +%s)

# shellcheck source=../support/waits.sh
. tests/support/waits.sh

end_wine_session() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
}
trap end_wine_session EXIT
trap 'exit 1' INT TERM HUP

drive_d=$scratch/drive-d
data_folder=$drive_d/Varnel/岚川天气助手
faults=0
fault() {
    echo "locale_runs: under $locale: $*" >&2
    faults=$((faults + 1))
}
page_written() {
    find "$drive_d" -name tmp.htm -size +0 | grep -q .
}
for locale in zh_TW.UTF-8:950 en_US.UTF-8:1252 zh_CN.UTF-8:936; do
    code_page=${locale#*:}
    locale=${locale%:*}
    end_wine_session
    find "$drive_d" -mindepth 1 -delete
    LC_ALL=$locale
    export LC_ALL
    acp=$(/usr/lib/wine/wine64 reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' \
        /v ACP 2>/dev/null | tr -d '\r' | awk '/ACP/ {print $NF}')
    if [ "$acp" != "$code_page" ]; then
        fault "the ANSI code page is '$acp', not $code_page, so this run would prove nothing"
        continue
    fi
    /usr/lib/wine/wine64 "$program_exe" >"$scratch/locale-$locale.out" 2>&1 &
    program=$!
    # The page is looked for wherever it lands: a folder named in the wrong code page is the
    # fault this shows.
    wait_while_running "$program" page_written 300 || fault "no tmp.htm appeared"
    window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -n 1)
    shown=$([ -n "$window" ] && xdotool getwindowname "$window" 2>/dev/null || true)
    [ "$shown" = "$caption" ] || fault "the caption reads '$shown', not '$caption'"
    folders=$(find "$drive_d/Varnel" -mindepth 1 -maxdepth 1 -type d -printf '%f ' 2>/dev/null)
    [ "$folders" = "岚川天气助手 " ] || fault "the data folder on disk is '$folders'"
    # A second look finds the whole page: the write may still be under way at the first.
    if wait_while_running "$program" "cmp -s '$data_folder/tmp.htm' '$reference'" 100; then
        echo "locale_runs: under $locale (code page $acp): caption '$shown', data folder" \
            "'$folders', tmp.htm the Linux program's"
    else
        fault "tmp.htm is not the Linux program's page"
    fi
    end_wine_session
    wait "$program" 2>/dev/null || true
    [ -n "$boxes_test" ] || continue
    # The boxes read back through the program's own reads (GetWindowText) in this code page.
    if /usr/lib/wine/wine64 "$boxes_test" --gtest_filter='SiteQueryTest.FirstStart*' \
        >"$scratch/locale-$locale-boxes.out" 2>&1; then
        echo "locale_runs: under $locale: the first-start window test passed (北京 / 昌平 read back)"
    else
        fault "the first-start window test failed:"
        grep -E 'Failure|Expected|Which is|Value of|actual' "$scratch/locale-$locale-boxes.out" >&2 ||
            tail -n 20 "$scratch/locale-$locale-boxes.out" >&2
    fi
done
echo "locale_runs: $(($(date +%s) - started)) s for the three code pages"
[ "$faults" -eq 0 ]
