#!/usr/bin/env bash
# A start with no display and no sound device: the sound libraries keep their own error lines
# to themselves and the player sees the game's one audio line. OpenAL Soft is held to ALSA, and
# ALSA to an empty configuration, so no device opens on any machine and ALSA has plenty to say.
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOXMERION_USER_DIR=$work/user
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ALSOFT_LOGLEVEL ALSOFT_CONF
: >"$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf ALSOFT_DRIVERS=alsa

out=$("$game" --fixed-fps 60 --quit-after 30 2>&1 >/dev/null)
rc=$?
[ $rc -eq 0 ] || { echo "expected exit 0, got $rc: $out"; exit 1; }
if echo "$out" | grep -E "^(ALSA lib|AL lib)"; then echo "library lines on stderr"; exit 1; fi
audio=$(echo "$out" | grep -c "^audio: ")
[ "$audio" -eq 1 ] || { echo "expected one audio line, got $audio: $out"; exit 1; }
echo "$out"
echo "ok"
