#!/usr/bin/env bash
# The two screens after a mission opened by path in the real executable. A fresh run holds no
# mission summary: the debrief shows a failed mission ("MISSION FAILED" in red, Retry and Menu)
# and the unlocks screen its "Nothing new" line. Headless, each runs its frames and exits
# cleanly with nothing to warn about; offscreen, the capture tool writes a 1280 x 720 picture
# of each, in which the debrief's red heading and the unlocks screen's green one are drawn.
set -u
game=$1
. "$(dirname "$0")/offscreen_env.sh" headless-first

for scene in scenes/ui/debrief scenes/ui/unlocks; do
  "$game" --headless --fixed-fps 60 --quit-after 120 --scene "$scene" >"$work/out" 2>"$work/err"
  rc=$?
  [ $rc -eq 0 ] || { echo "$scene headless: exit $rc"; tail -20 "$work/err"; exit 1; }
  ! grep -q "^Debrief:\|^Unlocks:" "$work/err" || { echo "$scene: warned"; cat "$work/err"; exit 1; }
done

# Pixels of a PNG row band near a colour: "count <png> <y0> <y1> <r> <g> <b>".
count() { python3 "$(dirname "$0")/png_band.py" "$@"; }

export SDL_VIDEODRIVER=offscreen
shot() {  # $1: scene, $2: picture
  out=$("$game" --quit-after 150 --scene "$1" -- shot frames=60 out="$2" 2>&1)
  rc=$?
  if echo "$out" | grep -q "falling back to headless\|no GL"; then echo "skipped: no GL here"; exit 0; fi
  [ $rc -eq 0 ] || { echo "$1 offscreen: exit $rc: $out"; exit 1; }
  echo "$out" | grep -q "DevShot: saved $2 err=0" || { echo "$1: no capture line: $out"; exit 1; }
}
shot scenes/ui/debrief "$work/debrief.png"
shot scenes/ui/unlocks "$work/unlocks.png"
[ -n "${VX_KEEP_SHOTS:-}" ] && cp "$work/debrief.png" "$work/unlocks.png" "$VX_KEEP_SHOTS/"

# The debrief's heading band holds the hostile red, the unlocks screen's the accent green.
red=$(count "$work/debrief.png" 50 125 255 115 89)
[ "$red" -gt 800 ] || { echo "debrief: $red red heading pixels"; exit 1; }
green=$(count "$work/unlocks.png" 35 95 128 255 153)
[ "$green" -gt 800 ] || { echo "unlocks: $green green heading pixels"; exit 1; }
echo "ok"
