#!/usr/bin/env bash
# One mission's way through the screens in the real executable, by itself: the briefing opened
# with "mission=<id> auto demo" launches after its 1.5 s, the loading screen opens the mission,
# the mission ends by its own event script and the debrief follows. The fixture missions of
# tests/fixtures/missions lie beside the shipped ones in data/missions of a scratch data root
# that links the rest of the project (as in mission_run.sh).
#
# Headless: the screens' lines come in their order, the end line among them, and the mission's
# star reaches the save file (settings.cfg is not written). A shipped campaign mission, m01, is
# flown the same way by the autopilot that "demo" puts on the player's ship, to a win; that
# run is stopped, by its own pid, once its end line is out. Offscreen: the capture tool takes the
# frame well after the end, and it is the debrief of a won mission (its green heading).
set -u
game=$1
root=${VX_SOURCE_ROOT:?names the project folder}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
export ALSOFT_DRIVERS=null

data=$work/root
mkdir -p "$data/data/missions"
for e in "$root"/*; do
  [ "$(basename "$e")" = data ] || ln -s "$e" "$data/"
done
for e in "$root"/data/*; do
  [ "$(basename "$e")" = missions ] || ln -s "$e" "$data/data/"
done
for f in "$root"/data/missions/*.json "$root"/tests/fixtures/missions/*.json; do
  [ -e "$f" ] && ln -sf "$f" "$data/data/missions/"
done

failed=0
fail() {
  echo "$1"
  failed=1
}

# in_order LOG LINE...: the log holds these whole lines in this order.
in_order() {
  local log=$1 i=0 line
  shift
  local want=("$@")
  while [ $i -lt ${#want[@]} ] && IFS= read -r line; do
    [ "$line" = "${want[$i]}" ] && i=$((i + 1))
  done <"$log"
  [ $i -ge ${#want[@]} ] || { fail "no line '${want[$i]}' after the ones before it"; tail -20 "$log"; }
}

# flow ID RESULT: the briefing of ID to the debrief, headless.
flow() {
  local id=$1 result=$2 log=$work/$1.log
  rm -rf "$VOXMERION_USER_DIR"
  "$game" --headless --fixed-fps 60 --quit-after 900 --path "$data" --scene scenes/ui/briefing \
    -- "mission=$id" auto demo >"$log" 2>"$work/$id.err"
  local rc=$?
  [ $rc -eq 0 ] || { fail "$id: exit $rc"; tail -20 "$work/$id.err"; return; }
  in_order "$log" "[DIAG] BRIEFING ready $id ui=1280x720 raw=1280x720" \
    "[DIAG] BRIEFING launch -> loading" "[DIAG] LOAD finish -> scenes/mission" \
    "[DIAG] MR ready (xr=false)" "[VOXMERION] mission $id ended: $result  kills=0 losses=0"
  [ ! -e "$VOXMERION_USER_DIR/settings.cfg" ] || fail "$id: settings.cfg written"
  echo "$id: $result, in order"
}

flow flow_win success
# A win on Normal keeps its two stars in the save.
grep -q '"flow_win": 2' "$VOXMERION_USER_DIR/voxmerion_save.json" ||
  fail "flow_win: no star saved: $(cat "$VOXMERION_USER_DIR/voxmerion_save.json" 2>&1)"
flow flow_fail fail

# m01 flown by the autopilot: seed 1 wins it well inside the cap of ten minutes of game time.
log=$work/m01.log
rm -rf "$VOXMERION_USER_DIR"
: >"$log"
"$game" --headless --fixed-fps 60 --seed 1 --quit-after 36000 --path "$data" \
  --scene scenes/ui/briefing -- mission=m01 auto demo >"$log" 2>"$work/m01.err" &
pid=$!
while kill -0 "$pid" 2>/dev/null && ! grep -q '^\[VOXMERION\] mission m01 ended: ' "$log"; do
  sleep 0.2
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
end=$(grep '^\[VOXMERION\] mission m01 ended: ' "$log")
case $end in
  "[VOXMERION] mission m01 ended: success  kills="*)
    in_order "$log" "[DIAG] BRIEFING ready m01 ui=1280x720 raw=1280x720" \
      "[DIAG] BRIEFING launch -> loading" "[DIAG] LOAD finish -> scenes/mission" \
      "[DIAG] MR ready (xr=false)" "$end"
    echo "m01 by the autopilot: $end" ;;
  *) fail "m01 by the autopilot: no win by the cap: '$end'"; tail -20 "$log" ;;
esac

# The frame at 8 s, offscreen: the debrief of the won mission.
export SDL_VIDEODRIVER=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"  # the GL driver's frames, as offscreen_env.sh
rm -rf "$VOXMERION_USER_DIR"
out=$("$game" --fixed-fps 60 --quit-after 900 --path "$data" --scene scenes/ui/briefing \
  -- mission=flow_win auto demo shot frames=480 out="$work/debrief.png" 2>&1)
rc=$?
if echo "$out" | grep -q "falling back to headless\|no GL"; then
  echo "offscreen skipped: no GL here"
  exit $failed
fi
[ $rc -eq 0 ] || { echo "offscreen: exit $rc"; echo "$out" | tail -20; exit 1; }
echo "$out" | grep -q "DevShot: saved $work/debrief.png err=0" || { echo "no capture: $out"; exit 1; }
[ -n "${VX_KEEP_SHOTS:-}" ] && cp "$work/debrief.png" "$VX_KEEP_SHOTS/flow_debrief.png"
green=$(python3 "$(dirname "$0")/png_band.py" "$work/debrief.png" 50 125 128 255 153)
[ "$green" -gt 800 ] || fail "offscreen: $green green heading pixels, not the debrief of a win"
red=$(python3 "$(dirname "$0")/png_band.py" "$work/debrief.png" 50 125 255 115 89)
[ "$red" -lt 100 ] || fail "offscreen: $red red heading pixels"
[ $failed -eq 0 ] && echo "ok"
exit $failed
