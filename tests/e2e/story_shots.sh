#!/usr/bin/env bash
# Three shipped missions drawn by the real GL renderer without a display (SDL's offscreen
# driver), one picture each: the Mule's escort lined up on the Drum Foundry in the intro of m01
# (1.5 s in, before the hand-over); the Tarrant with a rock inbound on her bow in m21's
# mid-mission cutscene (demo, 30 fps); the player's ship in the tunnel of m22 (demo, 30 fps).
# Set VX_STORY_SHOTS to a folder to keep the pictures.
set -u
game=$1
root=${VX_SOURCE_ROOT:?names the project folder}
. "$(dirname "$0")/offscreen_env.sh"

failed=0
# shot ID FPS FRAME "ARGS" LINE...: the picture of FRAME, and lines (each found anywhere within a line)
# printed before it; the run's output stays in $out.
shot() {
  local id=$1 fps=$2 frame=$3 args=$4
  shift 4
  local png=$work/$id.png rc
  out=  # kept for the checks after the row
  # shellcheck disable=SC2086  # the row's arguments split on blanks
  out=$("$game" --fixed-fps "$fps" --seed 1 --quit-after $((frame + 200)) --path "$root" --scene scenes/mission \
        -- "mission=$id" $args shot frames="$frame" win=960x540 out="$png" 2>&1)
  rc=$?
  if echo "$out" | grep -q "falling back to headless\|no GL"; then echo "skipped: no GL here"; exit 0; fi
  [ $rc -eq 0 ] || { echo "$id: exit $rc: $(echo "$out" | tail -20)"; failed=1; return; }
  local line
  for line in "$@" "DevShot: saved $png err=0"; do
    echo "$out" | grep -qF -- "$line" || { echo "$id: no line '$line'"; failed=1; return; }
  done
  [ "$(png_size "$png")" = "960x540" ] || { echo "$id: size $(png_size "$png")"; failed=1; return; }
  # A frame of one flat colour compresses to almost nothing; ships, rocks and walls do not.
  [ "$(stat -c %s "$png")" -gt 60000 ] || { echo "$id: the frame looks empty"; failed=1; return; }
  [ -n "${VX_STORY_SHOTS:-}" ] && cp "$png" "$VX_STORY_SHOTS/"
  echo "$id: ok"
}

# The intro cutscene still runs: no hand-over yet.
shot m01 60 90 "" "[DIAG] spawn_def mule (portal=false)" "[DIAG] spawn_def station (portal=false)"
if echo "$out" | grep -qxF "[DIAG] intro handover"; then echo "m01: handed over during the intro"; failed=1; fi
shot m21 30 290 demo "[DIAG] hazard spawned 1/8 r=" "[DIAG]   action cutscene "
shot m22 30 150 demo "[DIAG] begin_running (combat on)"
exit $failed
