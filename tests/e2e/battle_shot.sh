#!/usr/bin/env bash
# The dogfight on the real GL renderer without a display (SDL's offscreen driver): eight
# simulated seconds in, as the two sides meet, the capture tool writes a PNG of the chase
# view (the player's ship, its trails, the hostiles, bolts, and once shots hit, the first
# explosion). Set VX_BATTLE_SHOT to a path to keep the picture. Then the same fight in touch
# mode, with the touch controls drawn over it.
set -u
game=$1
. "$(dirname "$0")/offscreen_env.sh"

out=$("$game" --fixed-fps 60 --quit-after 600 --scene scenes/dev/battle \
      -- shot frames=480 win=640x360 out="$work/battle.png" 2>&1)
rc=$?
if echo "$out" | grep -q "falling back to headless\|no GL"; then echo "skipped: no GL here"; exit 0; fi
[ $rc -eq 0 ] || { echo "exit $rc: $out"; exit 1; }
echo "$out" | grep -q "DevShot: saved $work/battle.png err=0" || { echo "no capture line: $out"; exit 1; }
[ "$(png_size "$work/battle.png")" = "640x360" ] || { echo "size $(png_size "$work/battle.png")"; exit 1; }
# A frame of one flat colour compresses to almost nothing; a drawn battle does not.
[ "$(stat -c %s "$work/battle.png")" -gt 40000 ] || { echo "the frame looks empty"; exit 1; }
[ -n "${VX_BATTLE_SHOT:-}" ] && cp "$work/battle.png" "$VX_BATTLE_SHOT"

# In touch mode ("forcetouch") two seconds in: the touch controls (idle stick, throttle slider,
# the buttons) over the flight HUD. Their pixels are checked by the touch controls' GL test;
# set VX_TOUCH_SHOT to a path to keep this picture.
out=$("$game" --fixed-fps 60 --quit-after 240 --scene scenes/dev/battle \
      -- forcetouch shot frames=120 win=640x360 out="$work/touch.png" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "touch: exit $rc: $out"; exit 1; }
echo "$out" | grep -q "TOUCH detect active=true" || { echo "touch mode was not on: $out"; exit 1; }
echo "$out" | grep -q "DevShot: saved $work/touch.png err=0" || { echo "touch: no capture line: $out"; exit 1; }
[ "$(png_size "$work/touch.png")" = "640x360" ] || { echo "touch: size $(png_size "$work/touch.png")"; exit 1; }
[ "$(stat -c %s "$work/touch.png")" -gt 40000 ] || { echo "the touch frame looks empty"; exit 1; }
[ -n "${VX_TOUCH_SHOT:-}" ] && cp "$work/touch.png" "$VX_TOUCH_SHOT"
echo "ok"
