#!/usr/bin/env bash
# VR from the command line, on the real GL renderer without a display (SDL's offscreen driver).
# - "-- vr" with the real OpenXR loader and no runtime: the game plays flat, the headset poll
#   fails every second and says so once, and the run ends normally; at the main menu too,
#   where no menu is carried onto a VR panel and VRUI says nothing.
# - "--fake-xr" in the battle: the simulated headset is up at start, VR goes live with its one
#   line, the player's ship gets its cockpit rig, and the capture tool saves the pair of eyes
#   seen from "XRCamera" side by side (the fake's eyes are 960 x 1080 each). Set VX_VR_SHOT to
#   a path to keep the picture.
set -u
game=$1
. "$(dirname "$0")/offscreen_env.sh"
unset XR_RUNTIME_JSON

# Two polls (at 1 s and 2 s), one line.
out=$("$game" --fixed-fps 60 --quit-after 130 --scene scenes/dev/battle -- vr noplayer 2>&1)
rc=$?
if echo "$out" | grep -q "falling back to headless\|no GL"; then echo "skipped: no GL here"; exit 0; fi
[ $rc -eq 0 ] || { echo "real loader: exit $rc: $out"; exit 1; }
n=$(echo "$out" | grep -c "^OpenXR: no runtime (.*); playing flat$")
[ "$n" -eq 1 ] || { echo "real loader: expected one no-runtime line, got $n: $out"; exit 1; }
if echo "$out" | grep -q "XRMode:"; then echo "real loader: went live: $out"; exit 1; fi
out=$("$game" --fixed-fps 60 --quit-after 70 --scene scenes/ui/main_menu -- vr 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "real loader, menu: exit $rc: $out"; exit 1; }
if echo "$out" | grep -q "VRUI"; then echo "real loader, menu: a VRUI line: $out"; exit 1; fi

out=$("$game" --fake-xr --fixed-fps 60 --quit-after 40 --scene scenes/dev/battle \
      -- vr shot frames=30 win=640x360 out="$work/vr.png" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "fake: exit $rc: $out"; exit 1; }
n=$(echo "$out" | grep -c "^XRMode: OpenXR active — VR enabled$")
[ "$n" -eq 1 ] || { echo "fake: expected the start line once, got $n: $out"; exit 1; }
echo "$out" | grep -q "DevShot: saved $work/vr.png err=0" || { echo "fake: no capture line: $out"; exit 1; }
[ "$(png_size "$work/vr.png")" = "1920x1080" ] || { echo "fake: size $(png_size "$work/vr.png"), not the eye pair"; exit 1; }
# A frame of one flat colour compresses to almost nothing; the cockpit and the sky do not.
[ "$(stat -c %s "$work/vr.png")" -gt 100000 ] || { echo "fake: the eyes look empty"; exit 1; }
[ -n "${VX_VR_SHOT:-}" ] && cp "$work/vr.png" "$VX_VR_SHOT"
echo "ok"
