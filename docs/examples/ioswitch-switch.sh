# ioswitch_switch ARGUMENT...
#
# Runs ioswitch with the ARGUMENTs (ip=, output=, state=, and pwd= and port= when needed)
# with IOSWITCH_EXIT_STATUS=outcome and returns that status (see ioswitch(1)):
#
#   0  switched: the device answered with a 2xx status; its answer is on standard output
#   2  a wrong call: ioswitch printed its usage text (ip, output or state missing)
#   3  the device refused: EIdHTTPProtocolException (such as 403, a wrong password, or 404,
#      no such output), EIdInvalidAlgorithm, or a reply outside 2xx that is no failure
#   4  nothing reached the device, so trying again later is safe: EIdSocketError or
#      EIdNotASocket while connecting, EIdConnectTimeout, EIdHostRequired,
#      EIdPortRequired, EIdCouldNotBindSocket, EIdStackInitializationFailed,
#      EIdWinsockStubError, EIdConnClosedGracefully in the middle of a TLS handshake
#   6  the request went out but no whole reply came: EIdReadTimeout,
#      EIdConnClosedGracefully, EIdReadLnMaxLineLengthExceeded, or EIdSocketError while
#      sending or reading. The device may have switched: never repeat state=toggle on 6.
#   5  another report line: EOutOfMemory, EOSError, EInOutError from a console write
#   7  nothing was sent, and trying again will not help until a setting or the
#      device's certificate changes: EInOutError for a password file that cannot be
#      read (IOSWITCH_PASSWORD_FILE), ETLSError for a TLS setting or check
#   1  ioswitch did not run, or could not even write its report line
#
# Whatever is not a switched device's answer goes to standard error. Lines lose their CR.
# Plain POSIX sh: source this file (". /usr/share/ioswitch/ioswitch-switch.sh"). The body runs in
# a subshell, so its variables stay its own and "exit" ends the function only.
ioswitch_switch() (
  answer=$(IOSWITCH_EXIT_STATUS=outcome ioswitch "$@")
  status=$?
  case $status in
    [0-7]) ;;
    *) status=1 ;;
  esac
  text=$(printf '%s' "$answer" | tr -d '\r')
  if [ "$status" -eq 0 ]; then
    printf '%s\n' "$text"
  elif [ -n "$text" ]; then
    printf '%s\n' "$text" >&2
  fi
  exit "$status"
)
