#!/bin/sh
# weather-site.exe under Wine refuses a forecast service whose certificate nobody signed: WinHTTP
# checks it against the system's store, so the page is the unavailable one, the site names
# WinHTTP's secure failure, and the service never sees a request.
# Usage: site_tls_test.sh weather-site.exe   (in scripts/test-windows' Wine environment)
set -eu
exe=$1
wine=/usr/lib/wine/wine64
# shellcheck source=../support/waits.sh
. "$(dirname "$0")/../support/waits.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lanchuan-tls-XXXXXX")
server_pid=
site_pid=
finish() {
    status=$?
    for pid in $site_pid $server_pid; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
    >/dev/null 2>&1

# The service: TLS on a free loopback port, every request counted, "{}" for each.
python3 - "$scratch" <<'PY' &
import http.server, ssl, sys
scratch = sys.argv[1]
class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(f"{scratch}/requests", "a") as f:
            f.write(self.path + "\n")
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(f"{scratch}/cert.pem", f"{scratch}/key.pem")
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(f"{scratch}/port.tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(f"{scratch}/port.tmp", f"{scratch}/port")
server.serve_forever()
PY
server_pid=$!
if ! wait_while_running "$server_pid" "[ -s '$scratch/port' ]" 300; then
    echo "site_tls_test: the TLS service did not start" >&2
    exit 1
fi
tls_port=$(cat "$scratch/port")

api=https://127.0.0.1:$tls_port
WINEDEBUG=${TLS_DEBUG:-$WINEDEBUG} "$wine" "$exe" --port 0 --source openmeteo --forecast-api "$api" --geocoding-api "$api" \
    --cache-dir "Z:$scratch/cache" --upstream-timeout 5 >"$scratch/out" 2>"$scratch/err" &
site_pid=$!
# The redirect above creates out in the background job: it may not exist at the first look.
site_port() {
    first_match "$scratch/out" 's|^weather-site: listening on http://127.0.0.1:\([0-9]*\).*|\1|p'
}
if ! wait_while_running "$site_pid" '[ -n "$(site_port)" ]' 600; then
    echo "site_tls_test: weather-site.exe did not start:" >&2
    cat "$scratch/err" "$scratch/out" >&2 2>/dev/null || true
    exit 1
fi
port=$(site_port)

status=$(curl -s -o "$scratch/page" -w '%{http_code}' --max-time 30 \
    "http://127.0.0.1:$port/weather/beijing/ChangPing.htm")
failed=
[ "$status" = 503 ] || failed="the page's status is $status, not 503"
grep -Eq 'geocoding: the request failed \(WinHTTP error (12175|12045|12157)\)' "$scratch/err" ||
    failed="${failed:+$failed; }the site did not report a secure-channel failure"
[ ! -s "$scratch/requests" ] || failed="${failed:+$failed; }the service was asked: $(cat "$scratch/requests")"
if [ -n "$failed" ]; then
    echo "site_tls_test: $failed; the site said:" >&2
    cat "$scratch/err" >&2
    exit 1
fi
cat "$scratch/err"
