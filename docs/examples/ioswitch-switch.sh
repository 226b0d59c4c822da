# ioswitch_switch ARGUMENT...
#
# Runs ioswitch with the ARGUMENTs (ip=, output=, state=, and pwd= and port= when needed) and
# returns a status of its own, read from what ioswitch printed: ioswitch itself ends with 0
# whatever the device answered.
#
#   0  switched: the device answered with status 200; its answer is on standard output
#   2  a wrong call: ioswitch printed its usage text (ip, output or state missing)
#   3  the device refused: EIdHTTPProtocolException, such as 403 (wrong password) or
#      404 (no such output)
#   4  the device was not reached or stopped answering: EIdSocketError, EIdNotASocket,
#      EIdConnClosedGracefully, or a time limit (EIdConnectTimeout, EIdReadTimeout)
#   5  any other report line (such as EIdReadLnMaxLineLengthExceeded), or no answer at all
#      (a status other than 200 that is no failure, such as 204 No Content)
#   1  ioswitch did not run, or could not even write its report line
#
# Whatever is not a switched device's answer goes to standard error. Lines lose their CR.
# Plain POSIX sh: source this file (". /usr/share/ioswitch/ioswitch-switch.sh"). The body runs in
# a subshell, so its variables stay its own and "exit" ends the function only.
ioswitch_switch() (
  answer=$(ioswitch "$@")
  status=$?
  text=$(printf '%s' "$answer" | tr -d '\r')
  if [ "$status" -ne 0 ]; then
    [ -z "$text" ] || printf '%s\n' "$text" >&2
    exit 1
  fi
  if [ -z "$answer" ]; then
    echo "ioswitch: the device answered without a body to show (status not 200)" >&2
    exit 5
  fi
  # The first line tells which answer it is.
  newline='
'
  case ${text%%"$newline"*} in
    'Fehler in Scriptaufruf') status=2 ;;
    'EIdHTTPProtocolException: '*) status=3 ;;
    'EIdSocketError: '* | 'EIdNotASocket: '* | 'EIdConnClosedGracefully: '* | \
      'EIdConnectTimeout: '* | 'EIdReadTimeout: '*) status=4 ;;
    'EId'*': '* | 'EInOutError: '* | 'EOSError: '*) status=5 ;;
    *)
      printf '%s\n' "$text"
      exit 0
      ;;
  esac
  printf '%s\n' "$text" >&2
  exit "$status"
)
