#!/usr/bin/env bash
# The briefing opened from the command line with "mission=" and "auto", headless: it logs its
# four lines in order and launches by itself into the loading screen and the mission. Once on
# the packed data, whose node has no mission file (the built-in "Skirmish"), and once on the
# briefing fixture, whose node "m02" names the file "m02b": the briefing reads that one, the
# loading screen and the runner the file named after the node. A "mission=" that is no content
# id is refused and the default node briefed.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
export ALSOFT_DRIVERS=null

run() {  # $1: what the run is, $2: the node; the rest: the data root's environment
  local what=$1 node=$2
  out=$("$game" --headless --fixed-fps 60 --quit-after 150 --scene scenes/ui/briefing -- \
        "mission=$node" auto 2>"$work/err")
  rc=$?
  [ $rc -eq 0 ] || { echo "$what: exit $rc"; tail -20 "$work/err"; exit 1; }
  got=$(echo "$out" | sed -n 's/^\[DIAG\] \(BRIEFING .*\)/\1/p')
  [ "$got" = "$want" ] || { echo "$what: log lines differ:"; echo "$got"; exit 1; }
  # The loading screen follows the launch line, and the mission scene after it.
  echo "$out" | sed -n '/BRIEFING launch/,$p' | grep -q "LOAD warm begin" ||
    { echo "$what: no loading after the launch"; echo "$out" | tail; exit 1; }
  echo "$out" | grep -qF "MR ready" || { echo "$what: no mission"; echo "$out" | tail; exit 1; }
}

want="BRIEFING ready m19 ui=1280x720 raw=1280x720
BRIEFING tts begin
BRIEFING tts done
BRIEFING launch -> loading"
run "packed data" m19
grep -qF 'Briefing: data/missions/m19.json: no such file; briefing "Skirmish"' "$work/err" ||
  { echo "packed data: no note of the missing file"; cat "$work/err"; exit 1; }

want="BRIEFING ready m02 ui=1280x720 raw=1280x720
BRIEFING tts begin
BRIEFING tts done
BRIEFING launch -> loading"
VOXMERION_DATA=$VX_SOURCE_ROOT/tests/fixtures/briefing run "fixture" m02
! grep -q "^Briefing:" "$work/err" || { echo "fixture: m02b not read"; cat "$work/err"; exit 1; }
grep -qF "LoadingScreen: no mission for 'm02'" "$work/err" ||
  { echo "fixture: the loading screen did not read the node's own file"; exit 1; }

want="BRIEFING ready m01 ui=1280x720 raw=1280x720
BRIEFING tts begin
BRIEFING tts done
BRIEFING launch -> loading"
run "a bad mission argument" "../m03"
grep -q "mission=" "$work/err" || { echo "bad argument: no warning"; cat "$work/err"; exit 1; }
echo "ok"
