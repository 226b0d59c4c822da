# shellcheck shell=bash
# What the TLS tests against OpenSSL's server share, sourced: certificates made for the run
# in a folder of its own, and OpenSSL's server run here on loopback for one connection at a
# time. Leaving the script removes the folder and ends a server that still runs.
command -v openssl >/dev/null || { echo "FAILED: the openssl command is needed" >&2; exit 1; }

support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
server_pid=
port=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

# The pin of a key, as IOSWITCH_TLS_PIN takes it.
pin() { cat "${1%.key}.pin"; }

# The certificates of every TLS test, in the folder (see tls_certificates).
make_certificates() { "$support/tls_certificates" "$work"; }

# Starts OpenSSL's server for one connection with these options, on a port of $listen
# (127.0.0.1 unless set; [::1] for IPv6) that the system gives it, in $port. It serves the
# folder's files (-WWW), or with `silent` first it finishes the handshake and then sends
# nothing (it waits on a standard input that never ends).
start_server() {
  local input=/dev/null mode=-WWW accepting
  if [ "${1:-}" = silent ]; then
    shift
    [ -p silence ] || { mkfifo silence && exec 3<>silence; }
    input=silence mode=
  fi
  : >server.log
  # shellcheck disable=SC2086
  openssl s_server -accept "${listen:-127.0.0.1}:0" -naccept 1 $mode "$@" >server.log 2>&1 <"$input" &
  server_pid=$!
  # It says "ACCEPT ADDRESS:PORT" once it listens.
  for _ in $(seq 100); do
    accepting="$(grep -m 1 '^ACCEPT ' server.log || true)"
    if [ -n "$accepting" ]; then
      # shellcheck disable=SC2034  # the caller's
      port="${accepting##*:}"
      return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "FAILED: OpenSSL's server did not start: $(cat server.log)" >&2
  exit 1
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
