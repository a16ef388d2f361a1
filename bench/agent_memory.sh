#!/usr/bin/env bash
# Resident memory of the idle headless service against a Python process holding the modules
# the same work would need, both measured in this run. Target: the agent at most 0.17 of
# Python's (six times smaller). With a second build folder, that build's service is measured
# in the same run too and the ratio new/old printed.
#   bench/agent_memory.sh [build dir, default build/release] [earlier build dir]
set -euo pipefail
cd "$(dirname "$0")/.."

ROOTS=()
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
    for root in "${ROOTS[@]}"; do rm -rf "$root"; done
}
trap cleanup EXIT

# idle_kb <build dir>: the resident kB of its service three seconds after the start.
idle_kb() {
    local agent root pid
    agent=$(find "$1" -name tervane-agent -type f -perm -u+x | head -n 1)
    [[ -n "$agent" ]] || { echo "tervane-agent not built under $1" >&2; exit 1; }
    root=$(mktemp -d)
    ROOTS+=("$root")
    mkdir -p "$root/Velmora/TervaneAgent"
    echo '[]' >"$root/Velmora/TervaneAgent/clientes.json"
    PROGRAMDATA=$root TEMP=$root "$agent" --service >/dev/null 2>&1 &
    pid=$!
    PIDS+=("$pid")
    sleep 3
    kill -0 "$pid" 2>/dev/null || { echo "the service of $1 ended early" >&2; exit 1; }
    grep -q "Tervane Agent SERVICE" "$root/Velmora/TervaneAgent/tervane_agent.log" ||
        { echo "the service of $1 did not log its start" >&2; exit 1; }
    awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"
}

AGENT_KB=$(idle_kb "${1:-build/release}")
OLD_KB=
if [[ $# -ge 2 ]]; then OLD_KB=$(idle_kb "$2"); fi

PY_KB=$(/usr/bin/python3 -c '
import ssl, json, sqlite3, smtplib, email, reportlab, qrcode
for line in open("/proc/self/status"):
    if line.startswith("VmRSS:"):
        print(line.split()[1])
')

awk -v a="$AGENT_KB" -v p="$PY_KB" -v o="$OLD_KB" 'BEGIN {
    printf "tervane-agent --service idle: %d kB\n", a
    printf "python3 with ssl, json, sqlite3, smtplib, email, reportlab, qrcode: %d kB\n", p
    printf "ratio agent/python: %.3f (target <= 0.17): %s\n", a / p, (a / p <= 0.17 ? "met" : "NOT met")
    if (o != "") printf "earlier build idle: %d kB; ratio new/old: %.3f\n", o, a / o
}'
