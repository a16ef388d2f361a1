#!/usr/bin/env bash
# Resident memory of the idle headless service against a Python process holding the modules
# the same work would need, both measured in this run. Target: the agent at most 0.17 of
# Python's (six times smaller).
#   bench/agent_memory.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/release}
AGENT=$(find "$BUILD" -name tervane-agent -type f -perm -u+x | head -n 1)
[[ -n "$AGENT" ]] || { echo "tervane-agent not built under $BUILD" >&2; exit 1; }

ROOT=$(mktemp -d)
PID=
cleanup() {
    if [[ -n "$PID" ]]; then kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null || true; fi
    rm -rf "$ROOT"
}
trap cleanup EXIT

mkdir -p "$ROOT/Velmora/TervaneAgent"
echo '[]' >"$ROOT/Velmora/TervaneAgent/clientes.json"
PROGRAMDATA=$ROOT TEMP=$ROOT "$AGENT" --service >/dev/null 2>&1 &
PID=$!
sleep 3
kill -0 "$PID" 2>/dev/null || { echo "the service ended early" >&2; exit 1; }
grep -q "Tervane Agent SERVICE" "$ROOT/Velmora/TervaneAgent/tervane_agent.log" ||
    { echo "the service did not log its start" >&2; exit 1; }
AGENT_KB=$(awk '/^VmRSS:/ {print $2}' "/proc/$PID/status")

PY_KB=$(/usr/bin/python3 -c '
import ssl, json, sqlite3, smtplib, email, reportlab, qrcode
for line in open("/proc/self/status"):
    if line.startswith("VmRSS:"):
        print(line.split()[1])
')

awk -v a="$AGENT_KB" -v p="$PY_KB" 'BEGIN {
    printf "tervane-agent --service idle: %d kB\n", a
    printf "python3 with ssl, json, sqlite3, smtplib, email, reportlab, qrcode: %d kB\n", p
    printf "ratio agent/python: %.3f (target <= 0.17): %s\n", a / p, (a / p <= 0.17 ? "met" : "NOT met")
}'
