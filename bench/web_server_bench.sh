#!/bin/bash
# tuneloft-cli serve on one core under 500 design requests a second from one
# client on another core, for ten seconds each: the command line's default
# grid (191 points, 10 to 200 Hz), the page's (48 points an octave, 10 to
# 200 Hz) and the page's widest (48 points an octave, 10 Hz to 20 kHz);
# then the server's resident memory, now and at its highest.
#
#   web_server_bench.sh BUILD_DIR [SERVER_CORE CLIENT_CORE]
set -euo pipefail
build=$(realpath "$1")
server_core=${2:-2}
client_core=${3:-3}
cli=$build/src/cli/tuneloft-cli
load=$build/bench/tuneloft_web_load
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp "$(dirname "$0")/../data/speaker.dat" "$work/"
(cd "$work" && "$cli" design "Nordwave NW-10" --box ported --volume 45l --duct 1x7cm \
    --save design.json >/dev/null)
taskset -c "$server_core" "$cli" serve --port 0 --file "$work/speaker.dat" \
    --designs "$work/designs" >"$work/address" &
pid=$!
for _ in $(seq 100); do
    [ -s "$work/address" ] && break
    sleep 0.05
done
address=$(head -1 "$work/address")
echo "server on core $server_core, client on core $client_core"
for query in "" "from=10&to=200&points-per-octave=48" "from=10&to=20000&points-per-octave=48"; do
    echo "POST /api/design?$query"
    taskset -c "$client_core" "$load" "$address" "$work/design.json" 500 10 "$query"
done
echo "after the requests:"
grep -E '^(VmRSS|VmHWM)' "/proc/$pid/status"
# A plot drawn (cairo and fontconfig loaded) as SVG and PNG.
python3 - "$address" "$work/design.json" <<'PLOT'
import sys, urllib.request
url, token = sys.argv[1].split("?token=")
headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
with open(sys.argv[2], "rb") as f:
    body = f.read()
urllib.request.urlopen(urllib.request.Request(url + "api/designs/1", body, headers, method="PUT"))
for export in ("svg", "png"):
    urllib.request.urlopen(urllib.request.Request(url + "api/designs/1/" + export, None, headers))
PLOT
echo "after a plot as SVG and PNG:"
grep -E '^(VmRSS|VmHWM)' "/proc/$pid/status"
