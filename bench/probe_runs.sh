#!/usr/bin/env bash
# The benchmarks and probes, run as the developer runs them, for the figures of a change:
#   asteroid_bench     offscreen GL at 260, 1000 and 4000 rocks: the BENCH line (ms, fps)
#   bolt_load_probe    headless, as it is and with boltskip=all: the BOLT_LOAD line
#   bullet_arch_probe  headless, in each of its three layouts: the BULLET_ARCH line
#   freeze_probe       headless, 600 frames: the closing line and the report's top spikes
#                      beside the explosion and death lines
# Each program is run REPS times (1) and its lines printed as they come.
# Usage: bench/probe_runs.sh GAME. Environment: REPS, COUNTS ("260 1000 4000").
set -u
game=${1:?usage: $0 GAME}
reps=${REPS:-1}
counts=${COUNTS:-260 1000 4000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user ALSOFT_DRIVERS=null

for rep in $(seq 1 "$reps"); do
  for n in $counts; do
    SDL_VIDEODRIVER=offscreen "$game" --scene scenes/dev/asteroid_bench -- "count=$n" 2>/dev/null |
      grep '^BENCH '
  done
  for skip in "" "boltskip=all"; do
    "$game" --headless --scene scenes/dev/bolt_load_probe -- $skip 2>/dev/null | grep '^BOLT_LOAD '
  done
  for mode in area node flat; do
    "$game" --headless --tool bullet_arch_probe -- "mode=$mode" 2>/dev/null | grep '^BULLET_ARCH '
  done
  "$game" --headless --scene scenes/dev/freeze_probe 2>/dev/null | grep '^FREEZE_PROBE'
  report=$VOXMERION_USER_DIR/captures/freeze_probe.txt
  if [ -f "$report" ]; then
    sed -n '/=== top spikes ===/,/=== timeline ===/p' "$report" | sed -n '2,6p'
    grep -m 3 -E 'EXPLOSION#|SHIP_DEATH#' "$report" | head -3
    # The frame after the first explosion and after the first death: where their cost shows.
    for tag in 'EXPLOSION#1 ' 'SHIP_DEATH#1 '; do
      f=$(grep -m 1 "$tag" "$report" | awk '{print $2}')
      [ -n "$f" ] && grep -m 1 "^frame $((f + 1)) " "$report"
    done
  fi
done
