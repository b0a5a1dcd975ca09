#!/bin/sh
# Both .exe files carry what Explorer, the taskbar and Windows' loader read: the program's icon at
# 16, 24, 32, 48 and 256 pixels, version information (product 岚川天气助手, the project's
# version, a description) and a manifest (run as invoker, common controls 6, Windows 10 and 11,
# per-monitor DPI awareness).
# Read back with wrestool and icotool (Debian's icoutils), as another tool would read them.
# Usage: resources_test.sh VERSION PROGRAM.exe...
set -eu
version=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lanchuan-resources-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "resources_test: $*" >&2
    exit 1
}

for exe in "$@"; do
    name=$(basename "$exe")
    rm -f "$scratch/icon.ico"
    wrestool -x --type=14 -o "$scratch/icon.ico" "$exe" 2>/dev/null || true
    [ -s "$scratch/icon.ico" ] || fail "$name has no icon"
    sizes=$(icotool -l "$scratch/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n |
        tr '\n' ' ')
    [ "$sizes" = "16 24 32 48 256 " ] || fail "$name's icon has the sizes $sizes"

    wrestool -x --raw --type=16 "$exe" >"$scratch/version" 2>/dev/null || true
    python3 - "$scratch/version" "$version" "$name" <<'PY' || fail "$name's version information"
import sys
raw = open(sys.argv[1], "rb").read().decode("utf-16-le", "replace")
version, name = sys.argv[2], sys.argv[3]
for key, value in (("ProductName", "岚川天气助手"), ("FileVersion", version),
                   ("ProductVersion", version), ("OriginalFilename", name)):
    if f"{key}\0{value}\0" not in raw.replace("\0\0", "\0"):
        sys.exit(f"{name}: no {key} {value!r}")
if "FileDescription" not in raw or "LegalCopyright" not in raw:
    sys.exit(f"{name}: no description or copyright")
PY

    wrestool -x --raw --type=24 "$exe" >"$scratch/manifest" 2>/dev/null || true
    for needed in 'level="asInvoker"' 'Microsoft.Windows.Common-Controls' 'version="6.0.0.0"' \
        '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2, PerMonitor</dpiAwareness>' \
        '>true/pm</dpiAware>'; do
        grep -qF "$needed" "$scratch/manifest" || fail "$name's manifest lacks $needed"
    done
    echo "resources_test: $name: icon at $sizes px, version $version, manifest"
done
