#!/usr/bin/env bash
# Whole missions run by the real game, headless, one row each: the mission id (given as
# "mission=<id>"), further user arguments, a frame cap and the lines the run must print
# (stdout and stderr together, each matched as a whole line). The fixture missions of
# tests/fixtures/missions are laid beside the shipped ones in data/missions of a scratch data
# root that links the rest of the project's data, and the game runs under --path there.
#
# A row that expects a mission's end line ("[VOXMERION] mission ... ended: ...") is stopped,
# by its own pid, as soon as that line is out; reaching the frame cap without it fails the
# row. Any other row runs to its cap and must exit 0.
set -u
game=$1
root=${VX_SOURCE_ROOT:?names the project folder}
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export VOXMERION_USER_DIR=$work/user

# The scratch data root: every entry of the project linked, data/ rebuilt with missions/ as a
# real folder holding the shipped missions and the fixtures.
data=$work/root
mkdir -p "$data/data/missions"
for e in "$root"/* "$root"/.[!.]*; do
  [ -e "$e" ] || continue
  [ "$(basename "$e")" = data ] || ln -s "$e" "$data/"
done
for e in "$root"/data/*; do
  [ -e "$e" ] || continue
  [ "$(basename "$e")" = missions ] || ln -s "$e" "$data/data/"
done
for f in "$root"/data/missions/*.json "$root"/tests/fixtures/missions/*.json; do
  [ -e "$f" ] || continue
  ln -sf "$f" "$data/data/missions/"
done

failed=0
# row ID "ARGS" CAP LINE... (ENGINE_ARGS=... before it gives the game options of its own)
row() {
  local id=$1 args=$2 cap=$3
  shift 3
  local log=$work/$id.log ends=
  for line in "$@"; do
    case $line in "[VOXMERION] mission "*) ends=$line ;; esac
  done
  # The log is emptied here, before the game starts: the poll below must never read the last
  # run's log of the same id (which may hold the very end line) before the game's own
  # redirection has truncated it.
  : >"$log"
  # shellcheck disable=SC2086  # the row's arguments split on blanks
  # shellcheck disable=SC2086  # ENGINE_ARGS (options of the game itself) likewise
  "$game" --headless --fixed-fps 60 --quit-after "$cap" ${ENGINE_ARGS:-} --path "$data" --scene scenes/mission \
    -- "mission=$id" $args >"$log" 2>&1 &
  pid=$!
  local rc stopped=
  if [ -n "$ends" ]; then
    while kill -0 "$pid" 2>/dev/null; do
      if grep -qxF -- "$ends" "$log"; then
        kill "$pid" 2>/dev/null
        stopped=1
        break
      fi
      sleep 0.1
    done
  fi
  wait "$pid"
  rc=$?
  pid=
  local what="$id${args:+ $args}"
  if [ -n "$ends" ] && [ -z "$stopped" ] && ! grep -qxF -- "$ends" "$log"; then
    echo "$what: no end line by frame $cap (exit $rc)"
    tail -20 "$log"
    failed=1
    return
  fi
  if [ -z "$ends" ] && [ $rc -ne 0 ]; then
    echo "$what: expected exit 0, got $rc"
    tail -20 "$log"
    failed=1
    return
  fi
  for line in "$@"; do
    if ! grep -qxF -- "$line" "$log"; then
      echo "$what: no line '$line'"
      tail -20 "$log"
      failed=1
      return
    fi
  done
  echo "$what: ok"
}

# ordered ID LINE...: the log of the last row run for ID holds these lines in this order (a
# line given twice must be there twice).
ordered() {
  local id=$1
  shift
  local want=("$@") i=0 line
  while [ $i -lt ${#want[@]} ] && IFS= read -r line; do
    [ "$line" = "${want[$i]}" ] && i=$((i + 1))
  done <"$work/$id.log"
  if [ $i -lt ${#want[@]} ]; then
    echo "$id: no line '${want[$i]}' after the ones before it"
    failed=1
    return
  fi
  echo "$id: in order"
}

# quiet ID: the log of the last row run for ID holds no warning: each line is the game's own
# start and stop line ("voxmerion: ..."), a Diag event or a mission's end line.
quiet() {
  local id=$1 bad
  bad=$(grep -vE '^(\[DIAG\] |\[VOXMERION\] |voxmerion: )' "$work/$id.log")
  if [ -n "$bad" ]; then
    echo "$id: warning lines:"
    echo "$bad"
    failed=1
    return
  fi
  echo "$id: no warning"
}

# absent ID LINE: the log of the last row run for ID does not hold this line.
absent() {
  if grep -qxF -- "$2" "$work/$1.log"; then
    echo "$1: line '$2' too early"
    failed=1
    return
  fi
  echo "$1: not yet '$2'"
}

missing='MissionRunner: could not load data/missions/nope.json (no such file); playing the built-in mission "fallback"'
row nope "" 600 "$missing" "[DIAG] MR ready (xr=false)"
row nope demo 600 "$missing" "[DIAG] MR ready (xr=false)" "[DIAG] begin_running (combat on)"
# The fallback's wingman is placed at set-up; its three interceptors come through portals
# once the run begins.
row nope demo 600 "[DIAG] spawn_def wing (portal=false)" "[DIAG] spawn_def enemies (portal=true)"
ordered nope "[DIAG] spawn_def wing (portal=false)" "[DIAG] begin_running (combat on)" \
  "[DIAG] spawn_def enemies (portal=true)" "[DIAG] portal.open r=7" "[DIAG] portal.open r=7" \
  "[DIAG] portal.open r=7"
# A friendly capital with "warp" comes through its portal during set-up, before the run.
row e2e_warp_capital demo 600 "[DIAG] spawn_def escort (portal=false)" "[DIAG] portal.open r=24"
ordered e2e_warp_capital "[DIAG] spawn_def escort (portal=false)" "[DIAG] portal.open r=24" \
  "[DIAG] begin_running (combat on)" "[DIAG] spawn_def raiders (portal=true)"
# Without "demo" the intro warps the player's ship in and hands it over 7.6 s after the frame
# that follows set-up (frame 457 at 60 fps); the run begins then.
row nope "" 450 "[DIAG] intro warp-in start"
absent nope "[DIAG] intro handover"
row nope "" 470 "[DIAG] intro warp-in start" "[DIAG] intro handover" "[DIAG] begin_running (combat on)"
ordered nope "[DIAG] MR player spawned fighter_assault" "[DIAG] intro warp-in start" "[DIAG] portal.open r=6" \
  "[DIAG] intro handover" "[DIAG] begin_running (combat on)"
# A mission "cutscene" of two shots (2.5 s) plays first: the hand-over comes 2.5 s later.
row e2e_intro_cutscene "" 600 "[DIAG] MR player spawned fighter_assault"
absent e2e_intro_cutscene "[DIAG] intro handover"
row e2e_intro_cutscene "" 620 "[DIAG] intro warp-in start" "[DIAG] intro handover" \
  "[DIAG] begin_running (combat on)"
row e2e_music demo 600 "[DIAG] MR ready (xr=false)" "[DIAG] begin_running (combat on)" \
  "[DIAG] play_track battle_01.ogg" "[DIAG] play_track done"
# A tunnel escape: 30 simulated seconds with its course streaming round the player.
row e2e_tunnel demo 1800 "[DIAG] MR ready (xr=false)" "[DIAG] begin_running (combat on)"
quiet e2e_tunnel

# A primary objective counting a group that arrives once the run begins, and a secondary
# counting scans with a reward: to the cap without a warning.
row e2e_objectives demo 600 "[DIAG] begin_running (combat on)" "[DIAG] spawn_def raiders (portal=true)"
quiet e2e_objectives

# The arcade gallery has no end of its own: endless and wave mode each run 60 simulated
# seconds to the frame cap, the run beginning at once, without a warning.
row e2e_arcade "" 3600 "[DIAG] begin_running (combat on)"
quiet e2e_arcade
row e2e_arcade_waves "" 3600 "[DIAG] begin_running (combat on)"
quiet e2e_arcade_waves

# The event script ends a mission by its own rules: a "time" trigger's radio and end (the
# banner behind the end is dropped), and a warp-out whose group then counts as destroyed (its
# failed primary ends the mission "fail" in the same frame, before the delayed end action).
row e2e_events_end demo 600 "[DIAG] trigger fired: time" "[DIAG]   action radio word" \
  "[DIAG]   action end " "[VOXMERION] mission e2e_events_end ended: success  kills=0 losses=0"
absent e2e_events_end "[DIAG]   action banner "
row e2e_events_fail demo 600 "[DIAG]   action warp_out freighters" "[DIAG] trigger fired: destroyed" \
  "[VOXMERION] mission e2e_events_fail ended: fail  kills=0 losses=0"
ordered e2e_events_fail "[DIAG] trigger fired: time" "[DIAG]   action warp_out freighters" \
  "[DIAG] trigger fired: destroyed" "[DIAG]   action objective guard" "[DIAG]   action end " \
  "[VOXMERION] mission e2e_events_fail ended: fail  kills=0 losses=0"

# The fallback's one event: once the wingman and the autopilot flying the player's ship have
# shot down the three interceptors (the demo keeps both alive), the kill objective is
# completed. How long that fight takes depends on the seed: seed 1 ends it at frame 2486.
ENGINE_ARGS="--seed 1" row nope demo 24000 "[DIAG] trigger fired: destroyed" "[DIAG]   action objective kill"

# A meteor run at a friendly transport: its two rocks (three before Normal's scaling) ram it.
# Too weak to hurt it, they clear and the objective completes; strong enough (the demo's
# shield off), the second kills it and the objective fails. The events end the mission on it.
row e2e_meteor demo 1200 "[DIAG] hazard spawned 1/2 r=20 dmg=5 (hull_max=1400) dist=300" \
  "[DIAG] hazard spawned 2/2 r=20 dmg=5 (hull_max=1400) dist=300" \
  "[VOXMERION] mission e2e_meteor ended: success  kills=0 losses=0"
ordered e2e_meteor "[DIAG] hazard spawned 2/2 r=20 dmg=5 (hull_max=1400) dist=300" \
  "[DIAG] trigger fired: objective" "[VOXMERION] mission e2e_meteor ended: success  kills=0 losses=0"
# (The failed primary ends it "fail" in the frame the rock lands, before its own end event.)
row e2e_meteor_strong "demo vuln_escort" 1200 "[DIAG] hazard spawned 2/2 r=20 dmg=1050 (hull_max=1400) dist=300" \
  "[VOXMERION] mission e2e_meteor_strong ended: fail  kills=0 losses=1"

# A tunnel with gates, fans, wall guns, mines and a drone pack ends by its authored time limit;
# the autopilot shoots down the drones it meets (three with seed 1).
ENGINE_ARGS="--seed 1" row e2e_tunnel_foes demo 900 "[VOXMERION] mission e2e_tunnel_foes ended: success  kills=3 losses=0"
quiet e2e_tunnel_foes

# A tunnel whose reactor stands (nobody flies to it): its escape never comes, and the
# authored time limit ends it.
ENGINE_ARGS="--seed 1" row e2e_tunnel_reactor demo 900 "[VOXMERION] mission e2e_tunnel_reactor ended: failure  kills=0 losses=0"
quiet e2e_tunnel_reactor

# A transport docks at a drum station, 80 m ahead of its nose, and stays attached for a
# 5 s hold (1.6 s glide first); the "docked" trigger then ends the mission.
row e2e_docking demo 900 "[DIAG] dock glide mule -> (0.0, 0.0, -680.0) hold 5s" \
  "[VOXMERION] mission e2e_docking ended: success  kills=0 losses=0"
ordered e2e_docking "[DIAG] begin_running (combat on)" "[DIAG] dock glide mule -> (0.0, 0.0, -680.0) hold 5s" \
  "[DIAG] trigger fired: docked" "[VOXMERION] mission e2e_docking ended: success  kills=0 losses=0"

# once ID LINE: the log of the last row run for ID holds this line exactly once.
once() {
  local n
  n=$(grep -cxF -- "$2" "$work/$1.log")
  if [ "$n" -ne 1 ]; then
    echo "$1: line '$2' $n times"
    failed=1
    return
  fi
  echo "$1: once '$2'"
}
# The fallback in demo: the autopilot flies the player's ship beside the invulnerable wingman
# and the two clear the interceptors, the countdown runs out and the mission ends with
# success, once. With seed 1 the autopilot's kills are two of the three, and the end comes at
# frame 2786 (46.4 simulated seconds).
ENGINE_ARGS="--seed 1" row nope demo 24000 "[VOXMERION] mission fallback ended: success  kills=2 losses=0"
once nope "[VOXMERION] mission fallback ended: success  kills=2 losses=0"
ordered nope "[DIAG]   action objective kill" "[VOXMERION] mission fallback ended: success  kills=2 losses=0"
# A hostile corvette as the only primary, against the default ship: the autopilot holds off at
# its stand-off distance while its lock-on missiles last, then closes in with the guns. With
# seed 1 the corvette goes down at frame 12910 and the mission ends at frame 13147 (219 s).
ENGINE_ARGS="--seed 1" row e2e_ap_corvette demo 20000 "[VOXMERION] mission e2e_ap_corvette ended: success  kills=1 losses=0"
# Without demo the raiders kill the idle player after the intro; the end line follows the
# death sequence (5.8 s later).
row e2e_player_death "" 30000 "[DIAG] player death" "[VOXMERION] mission e2e_player_death ended: fail  kills=0 losses=0"
ordered e2e_player_death "[DIAG] begin_running (combat on)" "[DIAG] player death" \
  "[VOXMERION] mission e2e_player_death ended: fail  kills=0 losses=0"

# The showcases and the arcade gallery have no end by design: each runs 60 simulated seconds
# to the frame cap, the run beginning at once, without a warning.
row m20 demo 3600 "[DIAG] begin_running (combat on)" "[DIAG] spawn_def enemy_fleet (portal=true)" \
  "[DIAG] spawn_def bombers (portal=true)"
quiet m20
row m23 demo 3600 "[DIAG] begin_running (combat on)" "[DIAG] spawn_def tour (portal=false)"
quiet m23
row fx_arena demo 3600 "[DIAG] begin_running (combat on)" "[DIAG] spawn_def hulk (portal=true)" \
  "[DIAG] spawn_def pods2 (portal=true)"
quiet fx_arena
row nebula_demo demo 3600 "[DIAG] begin_running (combat on)" "[DIAG] spawn_def pathfinder (portal=false)"
quiet nebula_demo
# The home range starts over its base, without an intro; the demo begins the run.
row m_home demo 3600 "[DIAG] MR player spawned fighter_assault" "[DIAG] begin_running (combat on)"
quiet m_home
row arcade demo 3600 "[DIAG] begin_running (combat on)"
quiet arcade

# The shipped missions as CI flies them: each in demo at 30 fps with seed 1, all at once, each
# stopped by its own pid at its end line ("[VOXMERION] mission <id> ended: <result>  kills=<k>
# losses=<l>", any counts) with the result of the table below; no end line by the frame cap
# fails. A mission without an end of its own ("-") runs to its cap and prints no warning.
flights=()
# fly ID RESULT CAP: start one flight in the background.
fly() {
  local id=$1 result=$2 cap=$3
  local log=$work/fly_$id.log
  : >"$log"
  (
    "$game" --headless --fixed-fps 30 --seed 1 --quit-after "$cap" --path "$data" --scene scenes/mission \
      -- "mission=$id" demo >"$log" 2>&1 &
    gpid=$!
    echo "$gpid" >"$work/fly_$id.pid"
    if [ "$result" != - ]; then
      while kill -0 "$gpid" 2>/dev/null; do
        if grep -qE "^\[VOXMERION\] mission $id ended: " "$log"; then
          kill "$gpid" 2>/dev/null
          break
        fi
        sleep 0.2
      done
    fi
    wait "$gpid"
    echo $? >"$work/fly_$id.rc"
  ) &
  flights+=("$id $result $cap")
}
# landed: wait for every flight and check each against its row.
landed() {
  wait
  local f id result cap log rc ends bad
  for f in "${flights[@]}"; do
    read -r id result cap <<<"$f"
    log=$work/fly_$id.log
    rc=$(cat "$work/fly_$id.rc" 2>/dev/null || echo "?")
    if [ "$result" = - ]; then
      bad=$(grep -vE '^(\[DIAG\] |\[VOXMERION\] |voxmerion: )' "$log")
      if [ "$rc" != 0 ] || [ -n "$bad" ] || ! grep -qxF "voxmerion: $cap frames, $((cap * 2)) physics steps" "$log"; then
        echo "$id: expected $cap quiet frames and exit 0, got exit $rc"
        echo "$bad" | head -20
        tail -5 "$log"
        failed=1
        continue
      fi
      echo "$id: $cap frames without a warning"
      continue
    fi
    ends=$(grep -E "^\[VOXMERION\] mission $id ended: " "$log")
    if [ -z "$ends" ]; then
      echo "$id: no end line by frame $cap (exit $rc)"
      tail -20 "$log"
      failed=1
    elif ! echo "$ends" | grep -qE "^\[VOXMERION\] mission $id ended: $result  kills=[0-9]+ losses=[0-9]+$"; then
      echo "$id: expected '$result', got '$ends'"
      failed=1
    else
      echo "$id: $ends"
    fi
  done
  flights=()
}
cleanup_flights() {
  local p
  for p in "$work"/fly_*.pid; do
    [ -e "$p" ] && kill "$(cat "$p")" 2>/dev/null
  done
}
trap 'cleanup_flights; cleanup' EXIT

# In demo the autopilot flies the player's ship and its friends cannot be hurt: the trials,
# escorts, defences and strikes it can fly end in success; the scans, the stealth run, the
# tunnel and what it cannot finish end by the limit their own script sets (the patrol returns,
# the relief fleet comes, range time is over, the station gives way).
# Caps: that limit plus a margin, at 30 fps.
started=$(date +%s)
fly m00 success 20000
fly m01 success 14000
fly m02 success 16000
fly m03 success 18000
fly m04 fail 15000
fly m05 success 16000
fly m06 success 18000
fly m07 success 20000
fly m08 fail 24000
fly m09 fail 12000
fly m21 success 6000
fly m22 fail 6000
fly bench - 1800
landed
echo "shipped missions: $(( $(date +%s) - started )) s wall"

exit $failed
