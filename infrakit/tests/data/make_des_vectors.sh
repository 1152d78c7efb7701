#!/bin/sh
# Writes des_vectors.txt next to this script: random keys, IVs and inputs
# encrypted by OpenSSL without padding. One vector a line:
#   cipher key-hex iv-hex-or-dash plain-hex cipher-hex
# Single DES needs OpenSSL's legacy provider.
set -eu
out="$(dirname "$0")/des_vectors.txt"
hex() { head -c "$1" /dev/urandom | od -An -v -tx1 | tr -d ' \n'; }
{
    for cipher in des-ecb des-cbc des-ede-ecb des-ede-cbc des-ede3-ecb des-ede3-cbc; do
        case $cipher in
        des-e*3*) keylen=24 ;;
        des-ede*) keylen=16 ;;
        *) keylen=8 ;;
        esac
        for length in 8 16 40 200; do
            key=$(hex $keylen)
            plain=$(hex $length)
            case $cipher in
            *-cbc) iv=$(hex 8); ivarg="-iv $iv" ;;
            *) iv=-; ivarg= ;;
            esac
            # shellcheck disable=SC2086
            encrypted=$(printf '%s' "$plain" | xxd -r -p |
                openssl enc -$cipher -K "$key" $ivarg -nopad -provider legacy -provider default |
                od -An -v -tx1 | tr -d ' \n')
            echo "$cipher $key $iv $plain $encrypted"
        done
    done
} >"$out"
