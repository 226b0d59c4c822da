# shellcheck shell=bash
# Failed checks counted, in a shell test that goes on after a failure so that one run shows
# every check that fails; the test ends by testing $failures. Source this file; it needs bash.

failures=0

# fail MESSAGE...: shows "FAILED: MESSAGE" on standard error and counts one more failure.
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
