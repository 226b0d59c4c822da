# shellcheck shell=bash
# Shell helpers for tests that run the simulated device (ioswitch-device) in the background
# on a free loopback port. Source this file; it needs bash.

# start_device BINARY LOG [OPTIONS...]: starts BINARY with --address 127.0.0.1 --port 0 and
# OPTIONS, its standard error going to LOG, and waits until it listens. Sets device_pid,
# device_port and, with --tls, device_pin (empty without); returns 1 (after showing LOG) when
# it does not come up within 10 s.
start_device() {
  local binary="$1" log="$2" ready
  shift 2
  ready="$(mktemp)"
  "$binary" --address 127.0.0.1 --port 0 "$@" >"$ready" 2>"$log" &
  device_pid=$!
  device_port=""
  device_pin=""
  for _ in $(seq 100); do
    read -r _ _ device_port device_pin <"$ready" || true
    [ -n "$device_port" ] && break
    kill -0 "$device_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$ready"
  if [ -z "$device_port" ]; then
    echo "the simulated device $binary did not start:" >&2
    cat "$log" >&2
    stop_device
    return 1
  fi
}

# stop_device: ends the device started last, if it still runs.
stop_device() {
  if [ -n "${device_pid:-}" ]; then
    kill -TERM "$device_pid" 2>/dev/null || true
    wait "$device_pid" 2>/dev/null || true
    device_pid=""
  fi
}

# device_page OUTPUT STATE...: the page the device answers a switch of OUTPUT with, when its
# outputs are in the STATEs given (ON or OFF, from output 1 on); one line each, LF-ended.
device_page() {
  local switched="$1" i=1
  shift
  local states=("$@")
  printf '<!DOCTYPE html>\n<html>\n<head><meta charset="utf-8"><title>ioswitch-device</title></head>\n<body>\n'
  printf '<p>Output %s is %s.</p>\n' "$switched" "${states[switched - 1]}"
  printf '<ul>\n'
  for state in "$@"; do
    printf '<li>Output %s: %s</li>\n' "$i" "$state"
    i=$((i + 1))
  done
  printf '</ul>\n</body>\n</html>\n'
}
