#!/usr/bin/env bash
# The README's headless battle command, read from the README and run as written (with the
# built game in place of scripts/run, which only builds it and passes the arguments on): it
# must print the BATTLE line the README promises, so the README cannot drift from the game.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
readme=$VX_SOURCE_ROOT/README.md

cmd=$(grep -o '`scripts/run --headless[^`]*scenes/dev/battle[^`]*`' "$readme" | tr -d '`')
[ "$(echo "$cmd" | grep -c .)" -eq 1 ] || { echo "expected one battle command in the README: '$cmd'"; exit 1; }
read -ra words <<<"$cmd"
[ "${words[0]}" = scripts/run ] || { echo "not a scripts/run command: $cmd"; exit 1; }
echo "README: $cmd"

cd "$VX_SOURCE_ROOT"
out=$("$game" "${words[@]:1}" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "expected exit 0, got $rc"; echo "$out" | tail -20; exit 1; }
line=$(echo "$out" | grep "^BATTLE ")
[ "$(echo "$line" | grep -c .)" -eq 1 ] || { echo "expected one BATTLE line"; echo "$out" | tail -20; exit 1; }
echo "$line"
echo "ok"
