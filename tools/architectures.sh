# shellcheck shell=bash
# The Debian architectures the packages are built for, and what building and running them
# takes on this machine. Source this file.

# The architecture of this machine (amd64 here; arm64 on a Raspberry Pi with a 64-bit system).
build_architecture() { dpkg --print-architecture; }

# gnu_type ARCH: the GNU triplet of ARCH (aarch64-linux-gnu), which names its cross tools.
gnu_type() { dpkg-architecture -a "$1" -qDEB_HOST_GNU_TYPE 2>/dev/null; }

# emulator ARCH: the qemu-user program that runs ARCH's programs here, as ARCH's CMake
# toolchain file (cmake/TRIPLET.cmake) names it; nothing for the machine's own architecture.
emulator() {
  [ "$1" != "$(build_architecture)" ] || return 0
  local toolchain name
  toolchain="cmake/$(gnu_type "$1").cmake"
  [ -f "$toolchain" ] && name="$(sed -n 's/^set(IOSWITCH_CROSS_EMULATOR \([a-z0-9_-]*\))$/\1/p' "$toolchain")"
  [ -n "${name:-}" ] || { echo "no emulator known for $1: $toolchain does not name one" >&2; return 1; }
  echo "$name"
}

# packages_to_build_for ARCH: the Debian packages, missing here, that building for ARCH
# and running ARCH's programs take (its compiler, its C library and C++ runtime, OpenSSL's
# development files, qemu-user).
packages_to_build_for() {
  local arch="$1" triplet
  triplet="$(gnu_type "$arch")"
  if [ "$arch" = "$(build_architecture)" ]; then
    command -v g++ >/dev/null 2>&1 || echo g++
    return 0
  fi
  command -v "$triplet-g++" >/dev/null 2>&1 || echo "g++-$triplet"
  command -v "$(emulator "$arch")" >/dev/null 2>&1 || echo qemu-user
  # The multiarch libraries: what the programs load under qemu, and what dpkg-shlibdeps reads.
  # libc6 carries the charset converters that iconv loads; ioswitch loads libidn2 for
  # international host names, and OpenSSL 3 for HTTPS (libssl3t64 since Debian 13, named as
  # this machine's own is).
  local library ssl=libssl3
  [ "$(dpkg-query -W -f='${Status}' "libssl3t64:$(build_architecture)" 2>/dev/null)" != "install ok installed" ] ||
    ssl=libssl3t64
  # The development files of ARCH's OpenSSL (ioswitch-device links it for --tls; ioswitch types
  # the functions it loads from its headers) and libidn2 (whose functions ioswitch types so).
  for library in libc6 libstdc++6 libidn2-0 "$ssl" libssl-dev libidn2-dev; do
    [ "$(dpkg-query -W -f='${Status}' "$library:$arch" 2>/dev/null)" = "install ok installed" ] ||
      echo "$library:$arch"
  done
}
