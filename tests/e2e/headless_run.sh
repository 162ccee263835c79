#!/usr/bin/env bash
# The headless game runs a fixed number of frames, one physics step each, and exits cleanly;
# a wrong option is refused with status 2.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user

out=$("$game" --headless --fixed-fps 60 --quit-after 600 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "expected exit 0, got $rc: $out"; exit 1; }
echo "$out" | grep -q "600 frames, 600 physics steps" || { echo "wrong step count: $out"; exit 1; }

"$game" --headless --no-such-option >"$work/err" 2>&1
rc=$?
[ $rc -eq 2 ] || { echo "expected exit 2 for an unknown option, got $rc"; exit 1; }
grep -q "unknown option '--no-such-option'" "$work/err" || { echo "no clear message"; cat "$work/err"; exit 1; }

"$game" --help | grep -q -- "--fixed-fps" || { echo "help lacks options"; exit 1; }
out=$("$game" --headless --quit-after 1 --rendering-method gl_compatibility --path "$VX_SOURCE_ROOT" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "rendering method and path: exit $rc: $out"; exit 1; }
out=$("$game" --headless --quit-after 1 --rendering-method bogus 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "an unknown method must not stop the start: exit $rc"; exit 1; }
echo "$out" | grep -q "unknown rendering method 'bogus'" || { echo "no note on the unknown method: $out"; exit 1; }
echo "ok"
