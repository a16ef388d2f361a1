#!/usr/bin/env bash
# Starts the local Firebird 3 server on 127.0.0.1:3050 with a known SYSDBA password.
set -euo pipefail
PASSWORD="${TERVANE_FB_PASSWORD:-masterkey}"
SECDB=/var/lib/firebird/3.0/system/security3.fdb

listening() { ss -ltn 2>/dev/null | grep -q ':3050 '; }

can_login() {
    fbsvcmgr 127.0.0.1/3050:service_mgr user SYSDBA password "$PASSWORD" info_server_version \
        >/dev/null 2>&1
}

set_password() {
    # Embedded access to the security database works only while no server holds it.
    echo "create or alter user SYSDBA password '$PASSWORD';" |
        isql-fb -q -user SYSDBA "$SECDB" >/dev/null
}

if listening; then
    can_login && exit 0
    pkill -x fbguard || true
    pkill -x firebird || true
    for _ in $(seq 50); do listening || break; sleep 0.2; done
fi
set_password
su -s /bin/sh firebird -c '/usr/sbin/fbguard -daemon -forever'
for _ in $(seq 100); do listening && exit 0; sleep 0.1; done
echo "Firebird did not start on port 3050" >&2
exit 1
