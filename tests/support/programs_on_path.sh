# shellcheck shell=bash
# Puts programs into a folder for PATH, each under its own name. With IOSWITCH_TEST_EMULATOR
# set (qemu-user, for another architecture's programs), each is a small script that runs
# the program through it, so that whatever starts the program by name gets it emulated.
# Source this file; it needs bash.

# programs_on_path FOLDER PROGRAM...: creates FOLDER holding each PROGRAM.
programs_on_path() {
  local folder="$1" program
  shift
  mkdir -p "$folder"
  for program in "$@"; do
    if [ -n "${IOSWITCH_TEST_EMULATOR:-}" ]; then
      printf '#!/bin/sh\nexec %s %s "$@"\n' "$IOSWITCH_TEST_EMULATOR" "$(printf '%q' "$program")" \
        >"$folder/$(basename "$program")"
      chmod +x "$folder/$(basename "$program")"
    else
      ln -sf "$program" "$folder/$(basename "$program")"
    fi
  done
}
