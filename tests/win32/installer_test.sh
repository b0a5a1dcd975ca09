#!/bin/sh
# The Windows installer under Wine, as an administrator deploys it: a silent install into a fresh
# prefix lays down the programs, the Start-menu and desktop shortcuts (target and icon) and the
# "Apps & features" entry; the installed program, started with no site running, starts the site
# beside it (no window of its own) and shows a real forecast from a stand-in Open-Meteo on
# loopback; the silent uninstaller then leaves no file, shortcut or registry value behind.
# Usage: tests/win32/installer_test.sh SCRATCH   (from the top of the source tree, inside
# scripts/with-display, with scripts/test-windows' Wine settings exported and port 8936 free)
set -eu
scratch=$1
work=$scratch/installer
mkdir -p "$work/home"
WINEPREFIX=$work/prefix
# Wine links the prefix's Desktop and documents to the home folder's: keep them in the scratch.
HOME=$work/home
unset LANCHUAN_SITE_START LANCHUAN_SITE_OPTIONS
export WINEPREFIX HOME
wine=/usr/lib/wine/wine64
fake=
program=
finish() {
    status=$?
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    for pid in $program $fake; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# shellcheck source=../support/waits.sh
. tests/support/waits.sh
fail() {
    echo "installer_test: $*" >&2
    exit 1
}
# A Windows path of this prefix as a Linux path.
unix_path() {
    "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'
}
# reg query's output without carriage returns; its status is reg's own.
registry() {
    "$wine" reg query "$@" >"$work/reg.out" 2>/dev/null || return 1
    tr -d '\r' <"$work/reg.out"
}

curl -s -o /dev/null --max-time 2 http://127.0.0.1:8936/ && fail "something answers on port 8936"

python3 tests/support/fake_open_meteo.py "$work/port" "$work/requests" 2>"$work/fake.err" &
fake=$!
wait_while_running "$fake" "[ -s '$work/port' ]" 100 || fail "the stand-in Open-Meteo did not start"
api=http://127.0.0.1:$(cat "$work/port")

"$wine" wineboot -i >"$work/wineboot.log" 2>&1
local_appdata=$(unix_path "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
[ -d "$local_appdata" ] || fail "no local application data folder in the prefix"
folder="$local_appdata/Programs/岚川天气助手"

size=$(stat -c %s build-win/lanchuan-weather-setup.exe)
[ "$size" -le $((3 * 1024 * 1024)) ] || fail "the setup is $size bytes, more than 3 MB"
timeout 120 "$wine" build-win/lanchuan-weather-setup.exe /S >"$work/setup.out" 2>&1 ||
    fail "the silent install failed"
for file in lanchuan-weather.exe weather-site.exe 说明.txt uninstall.exe; do
    [ -f "$folder/$file" ] || fail "the install holds no $file in $folder"
done
cmp -s "$folder/lanchuan-weather.exe" build-win/deps/zip/lanchuan-weather.exe ||
    fail "the installed program is not the one built"
echo "installer_test: silent install into $folder"

# The shortcuts: the Start menu's and the desktop's, each to the installed program, with its icon.
# The desktop is a link to the home folder.
links=$(find -L "$WINEPREFIX/drive_c/users" -name '岚川天气助手.lnk' | sort)
echo "$links" | grep -q '/Start Menu/Programs/岚川天气助手.lnk$' || fail "no Start-menu shortcut"
echo "$links" | grep -q '/Desktop/岚川天气助手.lnk$' || fail "no desktop shortcut"
echo "$links" | while read -r link; do
    python3 tests/win32/read_shortcut.py "$link" >"$work/link.txt" || fail "cannot read $link"
    grep -qi '^target .*\\Programs\\岚川天气助手\\lanchuan-weather.exe$' "$work/link.txt" ||
        fail "$link: $(cat "$work/link.txt")"
    grep -qi '^icon .*\\Programs\\岚川天气助手\\lanchuan-weather.exe,0$' "$work/link.txt" ||
        fail "$link: $(cat "$work/link.txt")"
done
echo "installer_test: shortcuts in the Start menu and on the desktop, to the program, its icon"

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\LanchuanWeather'
registry "$key" >"$work/uninstall-key.txt" || fail "no uninstall entry $key"
version=$(sed -n 's/^project(lanchuan_weather VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
for value in "DisplayVersion REG_SZ $version" "UninstallString REG_SZ" "DisplayIcon REG_SZ" \
    "Publisher REG_SZ" "DisplayName REG_SZ" "EstimatedSize REG_DWORD" "QuietUninstallString"; do
    tr -s ' \t' ' ' <"$work/uninstall-key.txt" | grep -q "^ *$value" ||
        fail "the uninstall entry lacks $value: $(cat "$work/uninstall-key.txt")"
done
echo "installer_test: an uninstall entry for Apps & features"

# The installed program, with nothing on the site's port: it starts its own site.
LANCHUAN_SITE_OPTIONS="--forecast-api $api/v1/forecast --geocoding-api $api/v1/search" \
    "$wine" "$folder/lanchuan-weather.exe" >"$work/program.out" 2>&1 &
program=$!
page_of() {
    find "$WINEPREFIX/drive_c" -path '*/岚川天气助手/tmp.htm' -size +0 2>/dev/null | head -n 1
}
wait_while_running "$program" '[ -n "$(page_of)" ] && grep -q "<table" "$(page_of)"' 600 ||
    fail "the installed program showed no forecast page"
grep -q '/v1/forecast' "$work/requests" || fail "the forecast did not come from the stand-in"
iconv -f GBK -t UTF-8 "$(page_of)" >"$work/page.txt" || fail "the page is not GBK"
grep -q '示例' "$work/page.txt" && fail "the page is the sample page, not the real forecast"
grep -q '21' "$work/page.txt" || fail "the page lacks the stand-in's temperature 21"
site_pid=$(pgrep -f 'weather-site.exe' | head -n 1) || fail "no weather-site.exe runs"
# No window but the program's: a console window would belong to conhost or the site.
for window in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    pid=$(xdotool getwindowpid "$window" 2>/dev/null) || continue
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || continue
    case $command in
    *conhost* | *weather-site*) fail "a window of $command is shown: $(xdotool getwindowname "$window")" ;;
    esac
done
echo "installer_test: the installed program started its site (pid $site_pid, no window) and shows the real forecast"

# Closed as the user closes it; the site stays until it is idle, and the uninstaller ends it.
"$wine" taskkill /IM lanchuan-weather.exe >/dev/null 2>&1 || true
wait_for "! kill -0 $program 2>/dev/null" 100 || fail "the program did not close"
program=

# The uninstaller copies itself away and returns at once: its work shows as what is gone.
leftovers() {
    find "$WINEPREFIX/drive_c" \( -name '岚川天气助手*' -o -name 'lanchuan-weather-site' \
        -o -name 'Rederizoza.p' -o -name 'Harbwell.txt' -o -name 'Varnel' -o -name '3d' \) \
        2>/dev/null
    registry "$key" >/dev/null && echo "the uninstall entry $key"
    return 0
}
"$wine" "$folder/uninstall.exe" /S >"$work/uninstall.out" 2>&1 || fail "the silent uninstall failed"
wait_for '[ -z "$(leftovers)" ]' 600 || fail "the uninstaller left: $(leftovers)"
registry 'HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION' \
    /v lanchuan-weather.exe >/dev/null && fail "the browser emulation value is still there"
echo "installer_test: the silent uninstall left no file, shortcut or registry value"
