# Sourced, not run, by the whole-program scripts that draw with the real GL renderer without a
# display:  . "$(dirname "$0")/offscreen_env.sh" [headless-first]
# It gives them:
# - work: a scratch folder, removed on exit, holding the game's user folder (so no run reads
#   or writes the real one);
# - no sound device (OpenAL's null driver);
# - under the address sanitizer, no leak check: the GL driver is unloaded before it runs, so it
#   cannot name the driver's frames and no suppression can match them. Leaks of our own code
#   are checked by the headless runs and the unit tests; here only memory errors count;
# - SDL's offscreen driver for every run, unless the script runs headless first
#   ("headless-first") and switches to offscreen itself before its drawn runs;
# - png_size PNG: the picture's "<width>x<height>" from its header.
# Drawn runs take turns through the ctest resource lock "vx_offscreen_game" (CMakeLists.txt).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
export ALSOFT_DRIVERS=null
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
[ "${1:-}" = headless-first ] || export SDL_VIDEODRIVER=offscreen

png_size() {
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  echo "${w}x${h}"
}
