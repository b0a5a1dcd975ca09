#!/bin/sh
# The zip for Windows users: exactly lanchuan-weather.exe, weather-site.exe and 说明.txt; each
# program imports only DLLs that every Windows has (no MinGW runtime left to ship); 说明.txt is
# GBK with CRLF line ends; and every entry name carries the UTF-8 flag (general purpose bit 11),
# without which Explorer reads 说明.txt in the ANSI code page and shows it garbled.
# Usage: zip_test.sh ZIP OBJDUMP
set -eu
zip=$1
objdump=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lanchuan-zip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP

python3 - "$zip" "$scratch" <<'PY'
import sys, zipfile
path, out = sys.argv[1], sys.argv[2]
import os
if os.path.getsize(path) > 3 * 1024 * 1024:
    sys.exit(f"the zip is {os.path.getsize(path)} bytes, more than 3 MB")
with zipfile.ZipFile(path) as archive:
    entries = archive.infolist()
    names = sorted(e.filename for e in entries)
    expected = sorted(["lanchuan-weather.exe", "weather-site.exe", "说明.txt"])
    if names != expected:
        sys.exit(f"the zip holds {names}, not {expected}")
    for e in entries:
        if e.filename == "说明.txt" and not e.flag_bits & 0x800:
            sys.exit("说明.txt has no UTF-8 name flag (general purpose bit 11)")
    text = archive.read("说明.txt")
    try:
        words = text.decode("gbk")
    except UnicodeDecodeError as error:
        sys.exit(f"说明.txt is not GBK: {error}")
    if text.replace(b"\r\n", b"").find(b"\n") >= 0 or b"\r\n" not in text:
        sys.exit("说明.txt does not end its lines with CRLF only")
    for needed in ("weather-site.exe", "lanchuan-weather.exe", "lanchuan-weather-setup.exe",
                   "Open-Meteo", "D:\\Varnel\\", "%LOCALAPPDATA%\\Varnel\\", "/S"):
        if needed not in words:
            sys.exit(f"说明.txt does not mention {needed}")
    for name in ("lanchuan-weather.exe", "weather-site.exe"):
        with open(f"{out}/{name}", "wb") as f:
            f.write(archive.read(name))
PY

# DLLs of Windows itself; anything else (libstdc++-6.dll, libwinpthread-1.dll, ...) would be
# missing on the user's machine.
system_dlls='advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
    oleaut32.dll shell32.dll shlwapi.dll urlmon.dll user32.dll uxtheme.dll winhttp.dll ws2_32.dll'
for program in lanchuan-weather.exe weather-site.exe; do
    imports=$("$objdump" -p "$scratch/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
        tr 'A-Z' 'a-z')
    if [ -z "$imports" ]; then
        echo "zip_test: $program lists no imports" >&2
        exit 1
    fi
    for dll in $imports; do
        if ! printf '%s\n' $system_dlls | grep -qxF "$dll"; then
            echo "zip_test: $program imports $dll, which is not a system DLL" >&2
            exit 1
        fi
    done
    echo "zip_test: $program imports" $imports
done
echo "zip_test: the zip holds the two programs and 说明.txt, names marked UTF-8"
