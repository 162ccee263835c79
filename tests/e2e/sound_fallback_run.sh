#!/usr/bin/env bash
# With an empty audio/ folder (no effect, music or voice files packed) the headless game runs
# cleanly on its built-in sounds: exit 0, every frame stepped, and no line printed twice. It
# starts on the menu: the intro's two corvettes each log their collider fit, rightly twice.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/audio"
cp -r "$VX_SOURCE_ROOT/data" "$work/data/" 2>/dev/null || true
export VOXMERION_USER_DIR=$work/user

out=$(VOXMERION_DATA=$work/data "$game" --headless --fixed-fps 60 --quit-after 120 --scene scenes/ui/main_menu 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "expected exit 0, got $rc: $out"; exit 1; }
echo "$out" | grep -q "120 frames, 120 physics steps" || { echo "wrong step count: $out"; exit 1; }
repeated=$(echo "$out" | sort | uniq -d)
[ -z "$repeated" ] || { echo "repeated lines: $repeated"; exit 1; }
if echo "$out" | grep -q "audio/"; then echo "a warning about sound files: $out"; exit 1; fi
echo "ok"
