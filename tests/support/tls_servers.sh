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

# Starts OpenSSL's server for one connection with these options, on a free port ($port) of
# $listen (127.0.0.1 unless set; [::1] for IPv6). It serves the folder's files (-WWW), or
# with `silent` first it finishes the handshake and then sends nothing (it waits on a
# standard input that never ends).
start_server() {
  local input=/dev/null mode=-WWW
  if [ "${1:-}" = silent ]; then
    shift
    [ -p silence ] || { mkfifo silence && exec 3<>silence; }
    input=silence mode=
  fi
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 40000))
    : >server.log
    # shellcheck disable=SC2086
    openssl s_server -accept "${listen:-127.0.0.1}:$port" -naccept 1 $mode "$@" >server.log 2>&1 <"$input" &
    server_pid=$!
    for _ in $(seq 50); do
      grep -q ACCEPT server.log && return 0
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  done
  echo "FAILED: OpenSSL's server did not start: $(cat server.log)" >&2
  exit 1
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
