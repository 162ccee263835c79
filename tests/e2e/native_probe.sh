#!/usr/bin/env bash
# The optional native math library beside the executable is found and probed at start;
# --no-native and a VOXMERION_NATIVE path to nothing both run without it.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
unset VOXMERION_NATIVE

lib="$(dirname "$game")/libvoxmerion_native.so"
[ -f "$lib" ] || { echo "the build put no native library beside the game"; exit 1; }

out=$("$game" --headless --quit-after 3 2>&1)
echo "$out" | grep -q "NATIVE_OK ping=pong vadd=5" || { echo "library not probed: $out"; exit 1; }
out=$("$game" --headless --no-native --quit-after 3 2>&1)
echo "$out" | grep -q "NATIVE_MISSING (extension not loaded)" || { echo "--no-native loaded it: $out"; exit 1; }
out=$(VOXMERION_NATIVE=$work/none.so "$game" --headless --quit-after 3 2>&1)
echo "$out" | grep -q "NATIVE_MISSING (extension not loaded)" || { echo "a missing path loaded something: $out"; exit 1; }
echo "ok"
