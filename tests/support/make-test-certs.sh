#!/bin/sh
# Makes the certificates the loopback Messaging API mock presents, into the folder given:
#   ca.pem                 test authority that the tests trust through the extra CA file seam
#   api.pem/.key           leaf for api.line.me, signed by the test authority
#   data.pem/.key          leaf for api-data.line.me, signed by the test authority
#   untrusted-ca.pem       an authority nobody trusts
#   untrusted.pem/.key     leaf for both host names, signed by the untrusted authority
#   wrong-host.pem/.key    leaf for another name, signed by the test authority
# Keys are P-256 and certificates last two days: they are made afresh for every run.
set -eu

dir=${1:?usage: make-test-certs.sh DIR}
mkdir -p "$dir"
cd "$dir"

authority() { # name subject
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -keyout "$1.key" -out "$1.pem" -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

leaf() { # name authority dns-names...
  name=$1 ca=$2
  shift 2
  san=""
  for host in "$@"; do san="${san:+$san,}DNS:$host"; done
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -keyout "$name.key" -out "$name.csr" -subj "/CN=$1" 2>/dev/null
  printf '%s\n' "subjectAltName=$san" "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" > "$name.ext"
  openssl x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial \
    -days 2 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
  rm -f "$name.csr" "$name.ext"
}

authority ca "/CN=Kobaro Test Authority"
authority untrusted-ca "/CN=Untrusted Test Authority"
leaf api ca api.line.me
leaf data ca api-data.line.me
leaf untrusted untrusted-ca api.line.me api-data.line.me
leaf wrong-host ca wrong-host.invalid
rm -f ./*.srl
