#!/usr/bin/env bash
# --path DIR is the one data root: with VOXMERION_DATA pointing at an empty folder, a battle
# run under --path still finds every shader and font there. A --path that is not a folder
# stops the start with exit 2 and a line naming it.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
mkdir -p "$work/empty"
touch "$work/a_file"

for bad in "$work/missing" "$work/a_file"; do
  out=$("$game" --headless --quit-after 1 --path "$bad" 2>&1)
  rc=$?
  [ $rc -eq 2 ] || { echo "--path $bad: expected exit 2, got $rc: $out"; exit 1; }
  echo "$out" | grep -qF "'$bad' is not a folder" || { echo "--path $bad: no clear line: $out"; exit 1; }
done

out=$(VOXMERION_DATA=$work/empty "$game" --headless --fixed-fps 60 --quit-after 600 \
      --path "$VX_SOURCE_ROOT" --scene scenes/dev/battle -- duration=3 seed=1 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "expected exit 0, got $rc"; echo "$out" | tail -20; exit 1; }
echo "$out" | grep -q "^BATTLE " || { echo "the battle did not end"; echo "$out" | tail -20; exit 1; }
if echo "$out" | grep -F "$work/empty"; then echo "data read from outside --path"; exit 1; fi
echo "ok"
