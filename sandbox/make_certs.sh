#!/usr/bin/env bash
# Certificates for the bank stand-ins: a sandbox CA, the server certificate for
# 127.0.0.1/localhost, client certificates signed by that CA, and one client certificate
# signed by a different CA (a client the banks must not trust).
#   usage: make_certs.sh <folder> [<name> <days>]     (files already there are kept)
# With a name and a number of days it also makes the client certificate <name>.crt/.key,
# signed by the sandbox CA and valid from now for that many days (one close to expiry).
set -euo pipefail
out=${1:?usage: make_certs.sh <folder> [<name> <days>]}
extra=${2:-}
extra_days=${3:-825}
mkdir -p "$out"
cd "$out"

newkey() {  # newkey <key file> <csr file> <subject>
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$1" -out "$2" -subj "$3" 2>/dev/null
}

ca() {  # ca <name> <common name>
    [[ -s $1.crt && -s $1.key ]] && return
    openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout "$1.key" -out "$1.crt" -days 3650 -subj "/O=Tervane Sandbox/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

signed() {  # signed <name> <ca name> <common name> <extensions> [days]
    [[ -s $1.crt && -s $1.key ]] && return
    newkey "$1.key" "$1.csr" "/O=Tervane Sandbox/CN=$3"
    printf '%s\n' "basicConstraints=critical,CA:FALSE" "subjectKeyIdentifier=hash" \
        "authorityKeyIdentifier=keyid,issuer" "$4" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial \
        -days "${5:-825}" -sha256 -extfile "$1.ext" -out "$1.crt" 2>/dev/null
    rm -f "$1.csr" "$1.ext"
}

ca ca "Tervane Sandbox CA"
ca other-ca "Unknown CA"
signed server ca localhost \
    "$(printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth')"
for name in c6-client inter-client; do
    signed "$name" ca "tervane-$name" \
        "$(printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth')"
done
signed untrusted-client other-ca "tervane-untrusted" \
    "$(printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth')"
if [[ -n $extra ]]; then
    signed "$extra" ca "tervane-$extra" \
        "$(printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth')" "$extra_days"
fi
chmod 600 ./*.key
echo "certificates in $PWD"
