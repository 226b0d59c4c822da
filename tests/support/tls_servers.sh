# shellcheck shell=bash
# What the Windows TLS tests share, sourced: certificates made for the run in a folder of its
# own, and OpenSSL's server run here on 127.0.0.1 for one connection at a time. Leaving the
# script removes the folder and ends a server that still runs.
command -v openssl >/dev/null || { echo "FAILED: the openssl command is needed" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=
port=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

quiet() { "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }; }
new_key() { quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
# The CA's key is RSA: Wine's check of an ECDSA signature refuses a valid one whose r or s has
# fewer than 32 significant bytes (about one signature in 128), which made the checks against
# the CA file fail now and then; an RSA signature has no such case.
new_ca_key() { quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1"; }
# The pin of a key, as IOSWITCH_TLS_PIN takes it.
pin() { echo "sha256//$(openssl pkey -in "$1" -pubout -outform DER | openssl dgst -sha256 -binary | base64)"; }

# In the folder: a CA (ca.pem), a certificate it signed for localhost and 127.0.0.1
# (server.pem, server.key), one for device.example alone (named.pem) and one that expired long
# ago (expired.pem), both with the same key, a self-signed one (self.pem, self.key), a key that
# no server has (other.key), and a file without a certificate (empty.pem).
make_certificates() {
  cat >extensions.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign
[server]
basicConstraints = CA:false
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[named]
basicConstraints = CA:false
extendedKeyUsage = serverAuth
subjectAltName = DNS:device.example
CNF
  cat >ca.cnf <<'CNF'
[ca]
default_ca = signing
[signing]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
[any]
commonName = supplied
CNF
  : >index.txt
  echo 01 >serial
  new_ca_key ca.key
  quiet openssl req -x509 -new -key ca.key -subj /CN=House-CA -days 2 -out ca.pem \
    -extensions ca -config extensions.cnf
  new_key server.key
  quiet openssl req -new -key server.key -subj /CN=localhost -out server.csr
  quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out server.pem \
    -extfile extensions.cnf -extensions server
  quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out named.pem \
    -extfile extensions.cnf -extensions named
  quiet openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out expired.pem \
    -startdate 20200101000000Z -enddate 20200102000000Z -extfile extensions.cnf -extensions server
  new_key self.key
  quiet openssl req -x509 -new -key self.key -subj /CN=localhost -days 2 -out self.pem \
    -addext subjectAltName=DNS:localhost
  new_key other.key
  echo "no certificate here" >empty.pem
}

# Starts OpenSSL's server for one connection with these options, on a port the system gives
# it ($port, read from the server's own ACCEPT line: no port is chosen here and left for it to
# take). It serves the folder's files (-WWW), or with `silent` first it finishes the
# handshake and then sends nothing (it waits on a standard input that never ends).
start_server() {
  local input=/dev/null mode=-WWW
  if [ "${1:-}" = silent ]; then
    shift
    [ -p silence ] || { mkfifo silence && exec 3<>silence; }
    input=silence mode=
  fi
  : >server.log
  # shellcheck disable=SC2086
  openssl s_server -accept 127.0.0.1:0 -naccept 1 $mode "$@" >server.log 2>&1 <"$input" &
  server_pid=$!
  for _ in $(seq 300); do
    port="$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' server.log)"
    [ -z "$port" ] || return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAILED: OpenSSL's server did not start: $(cat server.log)" >&2
  exit 1
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
