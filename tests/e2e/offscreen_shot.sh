#!/usr/bin/env bash
# The real GL renderer without a display (SDL's offscreen driver): the capture tool writes a
# PNG of the drawn frame, at the window size it forced at frame 5.
set -u
game=$1
. "$(dirname "$0")/offscreen_env.sh"

out=$("$game" --quit-after 120 -- shot frames=30 out="$work/x.png" 2>&1)
rc=$?
if echo "$out" | grep -q "falling back to headless\|no GL"; then echo "skipped: no GL here"; exit 0; fi
[ $rc -eq 0 ] || { echo "exit $rc: $out"; exit 1; }
echo "$out" | grep -q "DevShot: saved $work/x.png err=0" || { echo "no capture line: $out"; exit 1; }
[ "$(od -An -c -j1 -N3 "$work/x.png" | tr -d ' ')" = "PNG" ] || { echo "not a PNG"; exit 1; }
[ "$(png_size "$work/x.png")" = "1280x720" ] || { echo "size $(png_size "$work/x.png")"; exit 1; }

out=$("$game" --quit-after 120 -- shot frames=30 win=800x600 out="$work/y.png" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "exit $rc: $out"; exit 1; }
[ "$(png_size "$work/y.png")" = "800x600" ] || { echo "win= gave $(png_size "$work/y.png")"; exit 1; }
echo "ok"
