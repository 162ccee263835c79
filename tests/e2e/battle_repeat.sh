#!/usr/bin/env bash
# One seed, one battle, at scale: the developer battle with 64 AI fighters for one simulated
# minute, headless at a fixed 60 steps a second, three times with the native math library and
# three times without. The six report lines must be the same but for native=: no draw of the
# game may come from anywhere but the run's seed, and the library's bolt and contact passes
# must give exactly what the game's own do.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
unset VOXMERION_NATIVE

SECONDS_SIMULATED=60
FRAMES=$((SECONDS_SIMULATED * 60 + 600))  # the scene quits itself at the end; this is a guard

first=""
for mode in native native native fallback fallback fallback; do
  flag=""
  [ "$mode" = fallback ] && flag="--no-native"
  out=$("$game" --headless $flag --seed 7 --fixed-fps 60 --quit-after $FRAMES \
        --scene scenes/dev/battle -- duration=$SECONDS_SIMULATED ships=64 2>&1)
  rc=$?
  line=$(echo "$out" | grep "^BATTLE ")
  if [ $rc -ne 0 ] || [ -z "$line" ]; then
    echo "$mode: exit $rc, no report line"
    echo "$out" | tail -20
    exit 1
  fi
  echo "$mode: $line"
  want=1
  [ "$mode" = fallback ] && want=0
  echo "$line" | grep -q " native=$want " || { echo "$mode: native= is not $want"; exit 1; }
  # A fight took place: ships died and guns and missiles were used.
  echo "$line" | grep -q " kills=0 " && { echo "$mode: nobody died"; exit 1; }
  same=$(echo "$line" | sed 's/ native=[01]//')
  if [ -z "$first" ]; then
    first=$same
  elif [ "$same" != "$first" ]; then
    echo "$mode: the same seed gave another battle; the first run's line:"
    echo "  $first"
    exit 1
  fi
done
echo "ok"
