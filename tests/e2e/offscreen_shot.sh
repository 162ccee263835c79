#!/usr/bin/env bash
# The real GL renderer without a display (SDL's offscreen driver): the capture tool writes a
# PNG of the drawn frame, at the window size it forced at frame 5.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
export SDL_VIDEODRIVER=offscreen
export ALSOFT_DRIVERS=null
# Under the address sanitizer: the GL driver is unloaded before the leak check, which then
# cannot name its frames, so no suppression can match them. Leaks of our own code are
# checked by the headless runs and the unit tests; here only memory errors count.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

png_size() {  # width and height from a PNG's header
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  echo "${w}x${h}"
}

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
