# shellcheck shell=bash
# The source tree as git sees it. Source this file.

# copy_source FOLDER: the source tree (committed or not, ignored files and the build folders
# left out) into FOLDER, for a build or a test that must not see anything else.
copy_source() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
}
