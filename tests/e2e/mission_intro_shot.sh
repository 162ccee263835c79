#!/usr/bin/env bash
# The fallback mission's intro on the real GL renderer without a display (SDL's offscreen
# driver): 5.0 s in, the capture tool writes a PNG of the chase camera's side view as the
# player's ship leaves its portal (under the letterbox bars of the side view). Set
# VX_INTRO_SHOT to a path to keep the picture.
set -u
game=$1
root=${VX_SOURCE_ROOT:?names the project folder}
. "$(dirname "$0")/offscreen_env.sh"

out=$("$game" --fixed-fps 60 --quit-after 400 --path "$root" --scene scenes/mission \
      -- mission=nope shot frames=300 win=640x360 out="$work/intro.png" 2>&1)
rc=$?
if echo "$out" | grep -q "falling back to headless\|no GL"; then echo "skipped: no GL here"; exit 0; fi
[ $rc -eq 0 ] || { echo "exit $rc: $out"; exit 1; }
for line in "[DIAG] MR player spawned fighter_assault" "[DIAG] intro warp-in start" "[DIAG] portal.open r=6" \
            "DevShot: saved $work/intro.png err=0"; do
  echo "$out" | grep -qF -- "$line" || { echo "no line '$line': $out"; exit 1; }
done
# Not handed over yet at 5.0 s.
if echo "$out" | grep -qxF "[DIAG] intro handover"; then echo "handed over before 7.6 s"; exit 1; fi
[ "$(png_size "$work/intro.png")" = "640x360" ] || { echo "size $(png_size "$work/intro.png")"; exit 1; }
# A frame of one flat colour compresses to almost nothing; the sky, portal and ship do not.
[ "$(stat -c %s "$work/intro.png")" -gt 40000 ] || { echo "the frame looks empty"; exit 1; }
[ -n "${VX_INTRO_SHOT:-}" ] && cp "$work/intro.png" "$VX_INTRO_SHOT"
echo "ok"
