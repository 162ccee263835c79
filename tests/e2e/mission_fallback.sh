#!/usr/bin/env bash
# The mission scene opened straight from the command line with a node whose file is missing:
# it plays the built-in Skirmish with one line naming the file and why, and the game runs on
# and quits cleanly.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user

tail_line='; playing the built-in mission "fallback"'
run() {  # $1: the user argument; $2: the line expected on stderr
  out=$("$game" --headless --fixed-fps 60 --quit-after 30 --scene scenes/mission -- "$1" 2>"$work/err")
  rc=$?
  err=$(cat "$work/err")
  [ $rc -eq 0 ] || { echo "$1: expected exit 0, got $rc"; echo "$err" | tail -20; exit 1; }
  n=$(grep -c "^MissionRunner: " "$work/err")
  [ "$n" -eq 1 ] || { echo "$1: expected one runner line, got $n"; echo "$err"; exit 1; }
  grep -qxF "$2$tail_line" "$work/err" || { echo "$1: not the line '$2'"; echo "$err"; exit 1; }
  echo "$out" | grep -qF "MR ready (xr=false)" || { echo "$1: no set-up line"; echo "$out" | tail; exit 1; }
  echo "$out" | grep -q "30 frames" || { echo "$1: did not run its frames"; echo "$out" | tail; exit 1; }
  echo "$1: ok"
}

run mission=nope "MissionRunner: could not load data/missions/nope.json (no such file)"
