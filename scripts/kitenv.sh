# Sourced by scripts/test and scripts/run: the environment the kit builds
# and tests in.  Expects the checkout's root as the current folder.

# One compiler cache per machine, shared by every checkout of the kit.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tavokit-ccache}"
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
# Depend mode hashes the compiler's own dependency output instead of running
# the preprocessor a second time: a miss, all a fresh machine has, costs a
# tenth more than compiling without the cache instead of a quarter.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
# Precompiled headers are only cached with these sloppiness settings.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# phase NAME CMD...: runs CMD; with KIT_PHASE_LOG=FILE it appends a line
# "NAME wall user sys" (seconds; user and sys include CMD's children).
phase() {
  local name=$1 rc=0
  shift
  if [ -z "${KIT_PHASE_LOG:-}" ]; then
    "$@"
    return
  fi
  local TIMEFORMAT='%R %U %S' tf
  tf=$(mktemp)
  { time "$@" 2>&4; } 4>&2 2>"$tf" || rc=$?
  echo "$name $(tail -n 1 "$tf")" >>"$KIT_PHASE_LOG"
  rm -f "$tf"
  return $rc
}
