#!/usr/bin/env bash
# A dogfight runs: the developer battle (the player with two wingmen against four fighters and
# a capital ship) for three simulated minutes, headless at a fixed 60 steps a second, three
# times with the native math library and three times without, all of one seed. Each run must
# reach its end and print its report line; the counts in it are checked here and printed, so a
# regression shows in the test's output. One seed is one battle: the six report lines are the
# same but for native=.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
unset VOXMERION_NATIVE

SECONDS_SIMULATED=180
FRAMES=$((SECONDS_SIMULATED * 60 + 600))  # the scene quits itself at the end; this is a guard

field() {  # the value of key in the report line
  echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"
}
fail() {
  echo "$mode: $1"
  echo "$out" | tail -20
  exit 1
}

first=""
for run in native native native fallback fallback fallback; do
  mode=$run
  flag=""
  [ "$mode" = fallback ] && flag="--no-native"
  out=$("$game" --headless $flag --seed 1 --fixed-fps 60 --quit-after $FRAMES \
        --scene scenes/dev/battle -- duration=$SECONDS_SIMULATED 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "expected exit 0, got $rc"
  line=$(echo "$out" | grep "^BATTLE ")
  [ -n "$line" ] || fail "no report line"
  [ "$(echo "$line" | wc -l)" -eq 1 ] || fail "more than one report line"
  echo "$mode: $line"
  same=$(echo "$line" | sed 's/ native=[01]//')
  if [ -z "$first" ]; then
    first=$same
  elif [ "$same" != "$first" ]; then
    fail "the same seed gave another battle; the first run's line: $first"
  fi
  frames=$(echo "$out" | sed -n 's/^voxmerion: \([0-9]*\) frames.*/\1/p')
  [ "$frames" -lt $FRAMES ] || fail "the battle did not end by itself"

  [ "$(field t "$line")" = "$SECONDS_SIMULATED.0" ] || fail "ran $(field t "$line") s"
  if [ "$mode" = native ]; then
    [ "$(field native "$line")" = 1 ] || fail "the collision pass found no native library"
  else
    [ "$(field native "$line")" = 0 ] || fail "--no-native still reached the library"
  fi
  # Eight ships through the factory, six with AI pilots (the player's and the capital's
  # have none).
  [ "$(field ships "$line")" = 8 ] || fail "ships: $(field ships "$line")"
  # How many pilots outlive the fight is the fight's business (the fleets meet head on and a
  # run can leave only the player and the capital); more than were made is a fault.
  [ "$(field pilots "$line")" -le 6 ] || fail "pilots: $(field pilots "$line")"
  alive=$(( $(field alive_friendly "$line") + $(field alive_hostile "$line") ))
  [ "$alive" -ge 1 ] || fail "no ship left"
  [ "$(field ai_changes "$line")" -gt 0 ] || fail "the AI pilots never changed state"
  ai=$(field ai "$line")
  steps_in() { echo "$ai" | tr ',' '\n' | sed -n "s/^$1://p"; }
  [ "$(steps_in ATTACK)" -gt 0 ] || fail "no pilot attacked"
  [ "$(steps_in EVADE)" -gt 0 ] || fail "no pilot evaded"

  shots=$(field shots_fired "$line")
  hits=$(field shots_hit "$line")
  [ "$shots" -gt 0 ] || fail "the player's ship fired nothing"
  [ "$hits" -le "$shots" ] || fail "accuracy above 100 %: $hits hits of $shots shots"
  [ "$(field bolts "$line")" -gt 0 ] || fail "no gun fired"
  [ "$(field missiles "$line")" -gt 0 ] || fail "no missile was launched"
  [ "$(field flares "$line")" -gt 0 ] || fail "no flare was dropped"
  [ "$(field kills "$line")" -le 5 ] || fail "more hostiles died than there are"
  [ "$(field losses "$line")" -le 3 ] || fail "more friendlies died than there are"

  # Pooled missiles fly and hit: something is hit, the player's ship scores, hostiles die.
  [ "$(field damage_events "$line")" -gt 0 ] || fail "nothing was ever hit"
  [ "$hits" -gt 0 ] || fail "the player's ship never hit"
  [ "$(field kills "$line")" -gt 0 ] || fail "no hostile died"
  # Not checked: whether a hurt pilot flees depends on how this one fight goes (it did here
  # before gun bolts could hit, and did not in a trial where they could and the friendlies
  # died sooner). The 64-ship benchmark fight shows it.
  #   [ "$(steps_in FLEE)" -gt 0 ] || fail "no pilot fled"
done
echo "ok"
