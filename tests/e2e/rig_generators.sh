#!/usr/bin/env bash
# The rig and layout generators over a copy of the data folder (--path): every generator ends
# with exit 0 and its closing line; a second run leaves the same bytes and the same folders
# (made by the first run, not again); the committed rigs and dock layout are what a fresh run
# writes; and a `scenes/ships` that is a plain file fails every rig with "SAVE ERR" and exit 1
# (a read-only folder would not do: CI runs as root).
set -u
game=$1
src=${VX_SOURCE_ROOT:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
export ALSOFT_DRIVERS=null
unset VOXMERION_NATIVE

fail() {
  echo "$1"
  [ -n "${out:-}" ] && echo "$out" | tail -20
  exit 1
}
gen() {  # data root, scene name
  "$game" --headless --fixed-fps 60 --quit-after 600 --path "$1" --scene "scenes/dev/$2" 2>&1
}
declare -A closing=([make_ship_rigs]="RIGS DONE" [make_shipyard_rig]="SHIPYARD_RIG done"
                    [make_capital_rigs]="CAPRIGS DONE" [make_dock_scene]="DOCK_LAYOUT -> ok")
scenes="make_ship_rigs make_shipyard_rig make_capital_rigs make_dock_scene"

# The data the generators read: the model files, when the repository packs any.
data=$work/data
mkdir -p "$data"
[ -d "$src/models" ] && cp -r "$src/models" "$data/"

# Folders with their inode numbers and files with their digests: what a run leaves.
snapshot() {
  (cd "$data" && find scenes -type d -printf '%p %i\n' | sort &&
     find scenes -type f -print0 | sort -z | xargs -0 sha256sum)
}

for pass in first second; do
  for s in $scenes; do
    out=$(gen "$data" "$s")
    rc=$?
    [ $rc -eq 0 ] || fail "$pass $s: exit $rc"
    echo "$out" | grep -qxF "${closing[$s]}" || fail "$pass $s: no line '${closing[$s]}'"
    echo "$out" | grep -q "SAVE ERR\|pack FAILED" && fail "$pass $s: a file was not written"
  done
  if [ $pass = first ]; then
    before=$(snapshot)
    echo "$before"
  else
    [ "$(snapshot)" = "$before" ] || fail "the second run changed the files or made a folder"
  fi
done

# The committed rigs and layout are a fresh run's.
diff -r "$data/scenes/ships" "$src/scenes/ships" >/dev/null ||
  fail "scenes/ships differs from a fresh run: rerun the rig generators and commit"
cmp -s "$data/scenes/dev/dock_layout.json" "$src/scenes/dev/dock_layout.json" ||
  fail "scenes/dev/dock_layout.json differs from a fresh run: rerun make_dock_scene and commit"

# A folder that is a file: every rig is reported, the run goes on to its closing line and
# ends with 1.
bad=$work/bad
mkdir -p "$bad/scenes"
echo "not a folder" > "$bad/scenes/ships"
out=$(gen "$bad" make_ship_rigs)
rc=$?
[ $rc -eq 1 ] || fail "into a file: exit $rc, expected 1"
[ "$(echo "$out" | grep -c '^RIG .* -> SAVE ERR ')" -eq 4 ] || fail "into a file: not four SAVE ERR lines"
echo "$out" | grep -qxF "RIGS DONE" || fail "into a file: no closing line"
[ "$(cat "$bad/scenes/ships")" = "not a folder" ] || fail "into a file: the file was changed"
echo "ok"
