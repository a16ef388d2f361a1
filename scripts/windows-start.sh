#!/usr/bin/env bash
# The Windows programs start under wine as they would on a machine without Firebird: they find
# the data folder under C:\ProgramData, read clientes.json and stop at the missing
# fbclient.dll with a message that names it.
#   scripts/windows-start.sh <Windows build dir>     (WINEPREFIX set by the caller)
set -uo pipefail
BIN=$1/bin
DATA=$WINEPREFIX/drive_c/ProgramData/Velmora/TervaneAgent
rm -rf "$DATA" && mkdir -p "$DATA"
echo '[{"nome": "Loja Teste", "host": "127.0.0.1", "database": "C:\\ERP\\DADOS.FDB"}]' >"$DATA/clientes.json"
fail=0
check() {  # check <what> <file> <text>
    if grep -qF -- "$3" "$2"; then echo "  ok   $1"; else echo "  FAIL $1: no \"$3\" in $2"; fail=1; fi
}

out=$(mktemp)
timeout 120 wine "$BIN/tervane-core.exe" ciclo --dry-run >"$out" 2>&1
echo "  tervane-core.exe ciclo --dry-run: exit $?"
check "tervane-core.exe reads clientes.json" "$out" "== cliente=Loja Teste"
check "tervane-core.exe names the missing client library" "$out" \
    'não foi possível carregar a biblioteca C:\Program Files\Firebird\Firebird_5_0\fbclient.dll'

# A client library named in C6_FBCLIENT with letters outside the ANSI code page is found
# (it is no DLL, so loading it fails, naming it whole).
odd='C:\Programas\Łódź\fbclient.dll'
mkdir -p "$WINEPREFIX/drive_c/Programas/Łódź"
echo "not a DLL" >"$WINEPREFIX/drive_c/Programas/Łódź/fbclient.dll"
LANG=C.UTF-8 C6_FBCLIENT=$odd timeout 120 wine "$BIN/tervane-core.exe" ciclo --dry-run >"$out" 2>&1
check "tervane-core.exe takes a UTF-8 C6_FBCLIENT" "$out" "não foi possível carregar a biblioteca $odd:"

# The service loops until it is stopped; its log says what the first cycle met.
wine "$BIN/tervane-agent.exe" --service >/dev/null 2>&1 &
pid=$!
for _ in $(seq 120); do
    grep -q 'fbclient.dll' "$DATA/tervane_agent.log" 2>/dev/null && break
    sleep 0.5
done
kill "$pid" 2>/dev/null
wineserver -k  # this prefix's processes, the service among them
wait "$pid" 2>/dev/null
log=$DATA/tervane_agent.log
touch "$log"
check "tervane-agent.exe --service starts" "$log" 'Tervane Agent SERVICE (headless).'
check "tervane-agent.exe --service uses the data folder" "$log" \
    'data=C:\ProgramData\Velmora\TervaneAgent'
# The short line first, the loader's own text after it.
check "tervane-agent.exe --service names the missing client library" "$log" \
    '[ERRO][Loja Teste] biblioteca cliente do Firebird ausente ou inválida (C:\Program Files\Firebird\Firebird_5_0\fbclient.dll) — não foi possível carregar a biblioteca C:\Program Files\Firebird\Firebird_5_0\fbclient.dll'
rm -f "$out"
exit $fail
