#!/usr/bin/env bash
# Times pagepeek builds on the pages of a list drawn in many states:
#
#   bench/pagepeek/states.sh PAGES_DIR PAGEPEEK...
#
# PAGES_DIR holds what pagepeek_statespages wrote (build/bench); each
# PAGEPEEK is a pagepeek program (of this build or of another commit's).
# Each page is loaded and drawn once by each program headless (--headless
# PAGE --png), pinned to one processor (STATES_CPU, 1), and the processor
# time (user + system, seconds) printed in one row per page, a column per
# program; a run past STATES_LIMIT seconds of wall time (600) is stopped
# and shown as ">LIMIT".  The screens the programs write must be the same: a page whose
# screens differ is named and the script ends with status 1.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PAGES_DIR PAGEPEEK..." >&2; exit 2; }
pages=$1
shift
cpu=${STATES_CPU:-1}
limit=${STATES_LIMIT:-600}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
i=0
for p in "$@"; do
  i=$((i + 1))
  echo "program $i: $p"
done
printf '%-26s' page
for ((j = 1; j <= i; j++)); do printf ' %12s' "program $j"; done
echo
for page in "$pages"/*.tvk; do
  name=$(basename "$page" .tvk)
  printf '%-26s' "$name"
  i=0
  for p in "$@"; do
    i=$((i + 1))
    TIMEFORMAT='%U %S'
    status=0
    t=$( { time timeout "$limit" taskset -c "$cpu" "$p" --headless "$page" --png "$out/$i.png" >/dev/null 2>&1; } 2>&1 ) ||
      status=$?
    if [ $status -eq 124 ]; then
      printf ' %12s' ">$limit"
      rm -f "$out/$i.png"
      continue
    elif [ $status -ne 0 ]; then
      printf ' %12s' failed
      failed=1
      continue
    fi
    printf ' %12.2f' "$(echo "$t" | awk '{ print $1 + $2 }')"
  done
  echo
  for ((j = 2; j <= i; j++)); do
    if [ -f "$out/1.png" ] && [ -f "$out/$j.png" ] && ! cmp -s "$out/1.png" "$out/$j.png"; then
      echo "states: $name: program $j's screen differs from program 1's" >&2
      failed=1
    fi
  done
  rm -f "$out"/*.png
done
exit $failed
