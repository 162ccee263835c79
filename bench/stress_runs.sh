#!/usr/bin/env bash
# The two stress scenes, measured as the developer runs them:
#   swarm         headless at a fixed 60 frames a second, with and without the native math
#                 library, the mean of the PROF lines after the first period: the batch calls'
#                 sections (nai, nflt, ncol) with the library, the ships' and pilots' own
#                 sections without it, and the PERF line's whole physics step (phys), all in
#                 ms per frame (one physics step each)
#   render test   offscreen GL, ms per frame: the wall time of a long run less a short one,
#                 over the frames between, so start-up is left out
# Usage: bench/stress_runs.sh GAME. Environment: FRAMES (swarm frames, 1800), REPS (3).
set -u
game=${1:?usage: $0 GAME}
frames=${FRAMES:-1800}
reps=${REPS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user ALSOFT_DRIVERS=null
unset VOXMERION_NATIVE

# The mean of each key=value field over the lines on stdin, skipping the first line.
means() {
  awk 'NR > 1 { for (i = 1; i <= NF; ++i) if (split($i, kv, "=") == 2 && kv[2] ~ /^[0-9.]+(ms)?$/) {
         sub(/ms$/, "", kv[2]); s[kv[1]] += kv[2]; c[kv[1]]++ } }
       END { for (k in s) printf "%s=%.2f ", k, s[k] / c[k]; print "" }'
}
pick() {  # keys... from a "k=v ..." line on stdin
  local line; read -r line
  for k in "$@"; do printf "%s=%s " "$k" "$(tr ' ' '\n' <<<"$line" | awk -F= -v k="$k" '$1 == k {print $2}')"; done
  echo
}

for rep in $(seq 1 "$reps"); do
  for mode in native fallback; do
    flag=""
    [ $mode = fallback ] && flag="--no-native"
    "$game" --headless $flag --fixed-fps 60 --quit-after "$frames" --scene scenes/dev/swarm \
      >"$work/out" 2>&1
    prof=$(grep "^\[PERF\] PROF " "$work/out" | sed 's/^\[PERF\] PROF //' | means)
    perf=$(grep "^\[PERF\] PERF " "$work/out" | sed 's/^\[PERF\] PERF //' | means)
    if [ $mode = native ]; then
      sections=$(pick nai nflt ncol bolt <<<"$prof")
    else
      sections=$(pick ship s_fly s_col ai bolt <<<"$prof")
    fi
    echo "SWARM rep=$rep mode=$mode $(pick phys <<<"$perf")$sections"
  done
done

short=120
long=600
for rep in $(seq 1 "$reps"); do
  for n in $short $long; do
    /usr/bin/time -f "%e" -o "$work/t.$n" env SDL_VIDEODRIVER=offscreen "$game" --fixed-fps 60 \
      --quit-after $n --scene scenes/dev/mass_render_test >"$work/out" 2>&1
  done
  awk -v a="$(cat "$work/t.$short")" -v b="$(cat "$work/t.$long")" -v n=$((long - short)) -v r="$rep" \
    'BEGIN { printf "RENDER rep=%s frame_ms=%.2f\n", r, (b - a) * 1000 / n }'
done
