#!/usr/bin/env bash
# The developer tools of a headless run: the start-up diagnostics lines, and the capture tool,
# which saves the (headless) frame, and on a failed save still prints its line and quits with
# a failing status.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user

out=$("$game" --headless --fixed-fps 60 --quit-after 30 -- frames=5 out="$work/x.png" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "without shot: expected exit 0, got $rc: $out"; exit 1; }
echo "$out" | grep -qx "\[DIAG\] TOUCH detect active=false os=Linux ts_avail=false mtp=0 coarse=false ua=" ||
  { echo "no touch detection line: $out"; exit 1; }
echo "$out" | grep -qE "^\[DIAG\] NATIVE_(OK|MISSING)" || { echo "no probe line: $out"; exit 1; }
echo "$out" | grep -q "DevShot" && { echo "the tool ran without shot: $out"; exit 1; }
echo "$out" | grep -q "30 frames" || { echo "stopped early: $out"; exit 1; }

out=$("$game" --headless --fixed-fps 60 --quit-after 120 -- shot frames=5 out="$work/x.png" forcetouch 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "a headless capture saves the null renderer's frame: exit $rc: $out"; exit 1; }
echo "$out" | grep -qx "DevShot: saved $work/x.png err=0 FPS=0" || { echo "no capture line: $out"; exit 1; }
echo "$out" | grep -q "5 frames" || { echo "did not quit at the capture: $out"; exit 1; }
echo "$out" | grep -q "TOUCH detect active=true" || { echo "forcetouch ignored: $out"; exit 1; }
[ -s "$work/x.png" ] || { echo "no PNG written"; exit 1; }
[ -d "$work/user/captures" ] || { echo "capture folder not made"; exit 1; }

# A save that cannot happen (the folder would have to be made inside a plain file).
touch "$work/plain"
out=$("$game" --headless --fixed-fps 60 --quit-after 120 -- shot frames=5 out="$work/plain/x.png" 2>&1)
rc=$?
[ $rc -ne 0 ] || { echo "a failed capture must not exit 0: $out"; exit 1; }
echo "$out" | grep -q "DevShot: saved $work/plain/x.png err=[1-9]" || { echo "no failing capture line: $out"; exit 1; }
echo "ok"
