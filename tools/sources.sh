# shellcheck shell=bash
# The source tree as git sees it, and the version it carries. Source this file.

# copy_source FOLDER: the source tree (committed or not, ignored files and the build folders
# left out) into FOLDER, for a build or a test that must not see anything else.
copy_source() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
}

# project_version FOLDER: the version of the CMake project in FOLDER, which the programs,
# the manual pages and the packages carry.
project_version() {
  sed -n 's/^project(ioswitch VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt"
}
