#!/usr/bin/env bash
# The loading screen opened from the command line with "mission=" naming a node that has no
# mission file in the packed data: it warms the player's ship only, logs its steps in order
# and opens the mission scene, headless and through the real GL renderer without a display.
set -u
game=$1
. "$(dirname "$0")/offscreen_env.sh" headless-first

want="LOAD warm begin m19
LOAD env+warmup built
LOAD stages start kinds=1 med=1
LOAD skel assault
LOAD mediums req=1
LOAD fx warm (med_pending=0 wait=0.0)
LOAD finish -> scenes/mission"

run() {  # $1: what the run is; the rest: the engine's options
  local what=$1
  shift
  out=$("$game" "$@" --fixed-fps 60 --quit-after 40 --scene scenes/loading -- mission=m19 2>"$work/err")
  rc=$?
  if echo "$out$(cat "$work/err")" | grep -q "falling back to headless\|no GL"; then
    echo "$what: skipped, no GL here"
    return
  fi
  [ $rc -eq 0 ] || { echo "$what: exit $rc"; tail -20 "$work/err"; exit 1; }
  got=$(echo "$out" | sed -n 's/^\[DIAG\] \(LOAD .*\)/\1/p')
  [ "$got" = "$want" ] || { echo "$what: log lines differ:"; echo "$got"; exit 1; }
  # The mission scene comes after the last line and plays the node the argument named.
  echo "$out" | sed -n '/LOAD finish/,$p' | grep -qF "MR ready" ||
    { echo "$what: no mission after the finish"; echo "$out" | tail; exit 1; }
  grep -qF "data/missions/m19.json" "$work/err" || { echo "$what: not m19"; cat "$work/err"; exit 1; }
  # Every shader the warm-up builds compiles.
  ! grep -q "does not compile" "$work/err" || { echo "$what: a shader failed"; cat "$work/err"; exit 1; }
  echo "$what: ok"
}

run headless --headless
SDL_VIDEODRIVER=offscreen run offscreen-gl
