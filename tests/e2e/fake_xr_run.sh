#!/usr/bin/env bash
# --fake-xr: the option is listed, the game starts with the simulated headset in place of
# OpenXR, and a start without a headset says nothing about XR until something asks for it.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user

"$game" --help | grep -q -- "--fake-xr" || { echo "help lacks --fake-xr"; exit 1; }
for opts in "--fake-xr" ""; do
  out=$("$game" --headless --fixed-fps 60 --quit-after 60 $opts 2>&1)
  rc=$?
  [ $rc -eq 0 ] || { echo "'$opts': expected exit 0, got $rc: $out"; exit 1; }
  echo "$out" | grep -q "60 frames" || { echo "'$opts': wrong run: $out"; exit 1; }
  if echo "$out" | grep -q "OpenXR"; then echo "'$opts': unasked XR output: $out"; exit 1; fi
done
echo "ok"
