#!/usr/bin/env bash
# The scripted battle runs: the executable, headless at a fixed 60 frames a second, in the
# developer battle with N AI fighters, with and without the native math library, REPS times
# each. One line per run and a min/median summary per case:
#   sim_x         simulated seconds per wall second (the whole run, start-up included)
#   us_ship_step  wall microseconds per ship and step, over the ships the battle started with
#   peak_mb       the process's peak resident memory
# Usage: bench/battle_runs.sh GAME [GAME_BEFORE]
#   With a second executable, each case runs both, one after the other, so the two sets of
#   figures share the machine's load. Wall time on a shared machine wanders: read the medians.
# Environment: SHIPS ("8 16 32 64 128 256 500"), DURATION (simulated seconds, 60), REPS (3).
set -u
games=("$@")
[ ${#games[@]} -ge 1 ] || { echo "usage: $0 GAME [GAME_BEFORE]" >&2; exit 2; }
ships=${SHIPS:-"8 16 32 64 128 256 500"}
duration=${DURATION:-60}
reps=${REPS:-3}
steps=$((duration * 60))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
unset VOXMERION_NATIVE

run_one() {  # game flag ships -> "wall peak_kb"
  /usr/bin/time -f "%e %M" -o "$work/time" "$1" --headless $2 --fixed-fps 60 \
    --quit-after $((steps + 600)) --scene scenes/dev/battle -- duration=$duration ships=$3 \
    >"$work/out" 2>&1
  grep -q "^BATTLE " "$work/out" || { echo "no BATTLE line" >&2; tail -5 "$work/out" >&2; }
  cat "$work/time"
}

# min and median of the numbers on stdin
stats() { sort -g | awk '{v[NR]=$1} END {m=v[int((NR+1)/2)]; printf "min=%s median=%s", v[1], m}'; }

printf "%-8s %-9s %5s %4s %9s %12s %8s\n" game mode ships rep sim_x us_ship_step peak_mb
for n in $ships; do
  for mode in native fallback; do
    flag=""
    [ $mode = fallback ] && flag="--no-native"
    for g in "${!games[@]}"; do : >"$work/sim.$g"; : >"$work/us.$g"; : >"$work/mb.$g"; done
    for rep in $(seq 1 "$reps"); do
      for g in "${!games[@]}"; do
        read -r wall peak <<<"$(run_one "${games[$g]}" "$flag" "$n")"
        sim=$(awk -v d="$duration" -v w="$wall" 'BEGIN {printf "%.2f", d / w}')
        us=$(awk -v w="$wall" -v s="$steps" -v n="$n" 'BEGIN {printf "%.2f", w * 1e6 / (s * n)}')
        mb=$(awk -v k="$peak" 'BEGIN {printf "%.0f", k / 1024}')
        label=$([ "$g" = 0 ] && echo after || echo before)
        [ ${#games[@]} -eq 1 ] && label=run
        printf "%-8s %-9s %5s %4s %9s %12s %8s\n" "$label" $mode "$n" "$rep" "$sim" "$us" "$mb"
        echo "$sim" >>"$work/sim.$g"
        echo "$us" >>"$work/us.$g"
        echo "$mb" >>"$work/mb.$g"
      done
    done
    for g in "${!games[@]}"; do
      label=$([ "$g" = 0 ] && echo after || echo before)
      [ ${#games[@]} -eq 1 ] && label=run
      echo "SUMMARY $label $mode ships=$n sim_x $(stats <"$work/sim.$g") us_ship_step" \
           "$(stats <"$work/us.$g") peak_mb $(stats <"$work/mb.$g")"
    done
  done
done
