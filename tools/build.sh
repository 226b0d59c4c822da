# shellcheck shell=bash
# What the tools that build share: how many jobs run at once, and the compiler cache.
# Source this file.

# build_jobs: the number of compilers (and tests) that run at once: JOBS where it is set,
# else one for each processor.
build_jobs() {
  local jobs="${JOBS:-$(nproc)}"
  if [[ ! "$jobs" =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "JOBS=$jobs: the number of parallel jobs is a whole number from 1 to 9999" >&2
    return 1
  fi
  echo "$jobs"
}

# use_compiler_cache: the CMake builds configured from here on compile through ccache
# (installed where missing), and its cache holds paths relative to the source tree, so that
# every build folder of the tree and every clone can use what another compiled. Sets
# compiler_cache to the options that the configure step takes. The cache is ccache's own
# (CCACHE_DIR where set); .ci/run keeps one for each of its runs.
use_compiler_cache() {
  command -v ccache >/dev/null 2>&1 || tools/install-packages ccache
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  # Depend mode: a miss costs the compile alone, no extra pass of the preprocessor (the
  # builds are Ninja's, whose compilers write the dependency files it reads).
  export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
  # shellcheck disable=SC2034 # read by the tools that source this file
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
