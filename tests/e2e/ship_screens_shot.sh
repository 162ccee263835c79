#!/usr/bin/env bash
# The loadout screen and the tech room opened by path in the real game: headless each runs and
# ends cleanly; drawn offscreen (SDL's offscreen driver) the capture tool writes each at
# 1280 x 720, and the pictures hold what the screens are for: the tech room's 3D view lit and
# busy (the model on its glowing pedestal, not a black box), the loadout's two panels of text.
set -u
game=$1
. "$(dirname "$0")/offscreen_env.sh" headless-first

for scene in scenes/ui/loadout scenes/ui/tech_room; do
  "$game" --headless --fixed-fps 60 --quit-after 90 --scene "$scene" >"$work/out" 2>"$work/err"
  rc=$?
  [ $rc -eq 0 ] || { echo "$scene headless: exit $rc"; tail -20 "$work/err"; exit 1; }
  ! grep -q "^LoadoutScreen:\|^TechRoom:\|no scene" "$work/err" ||
    { echo "$scene headless: warnings"; cat "$work/err"; exit 1; }
done

# Fraction of the pixels of a box (x0 y0 x1 y1) brighter than a level, and how many distinct
# colours (in steps of 16) the box holds.
png_stats() {
  python3 - "$@" <<'EOF'
import struct, sys, zlib
path, x0, y0, x1, y1, level = sys.argv[1], *map(int, sys.argv[2:7])
data = open(path, "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, idat = 8, b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
assert depth == 8 and ctype in (2, 6), "unexpected PNG format"
bpp = 3 if ctype == 2 else 4
raw, stride = zlib.decompress(idat), w * bpp
rows, prev, at = [], bytearray(stride), 0
for _ in range(h):
    f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
print(f"{w}x{h}", end=" ")
bright, colours, total = 0, set(), 0
for y in range(y0, y1, 2):
    for x in range(x0, x1, 2):
        r, g, b = rows[y][x * bpp:x * bpp + 3]
        total += 1
        bright += r + g + b > level
        colours.add((r >> 4, g >> 4, b >> 4))
print(f"{bright / total:.3f} {len(colours)}")
EOF
}

export SDL_VIDEODRIVER=offscreen
shoot() {  # $1: scene, $2: picture
  out=$("$game" --quit-after 200 --scene "$1" -- shot frames=40 out="$2" 2>&1)
  rc=$?
  if echo "$out" | grep -q "falling back to headless\|no GL"; then echo "skipped: no GL here"; exit 0; fi
  [ $rc -eq 0 ] || { echo "$1: exit $rc: $out" | tail -20; exit 1; }
  echo "$out" | grep -q "DevShot: saved $2 err=0" || { echo "$1: no capture line"; exit 1; }
}

shoot scenes/ui/tech_room "$work/tech.png"
# The 3D view's box: at (0.35 W, 90), 0.6 W x (H - 200).
read -r size lit colours < <(png_stats "$work/tech.png" 448 90 1216 610 240)
[ "$size" = "1280x720" ] || { echo "tech room: size $size"; exit 1; }
awk -v f="$lit" 'BEGIN { exit !(f > 0.15) }' || { echo "tech room: view lit $lit"; exit 1; }
[ "$colours" -gt 150 ] || { echo "tech room: only $colours colours in the view"; exit 1; }

shoot scenes/ui/loadout "$work/loadout.png"
read -r size lit colours < <(png_stats "$work/loadout.png" 56 116 480 400 300)
[ "$size" = "1280x720" ] || { echo "loadout: size $size"; exit 1; }
awk -v f="$lit" 'BEGIN { exit !(f > 0.01) }' || { echo "loadout: ship panel text $lit"; exit 1; }
read -r size lit colours < <(png_stats "$work/loadout.png" 548 116 1200 400 300)
awk -v f="$lit" 'BEGIN { exit !(f > 0.01) }' || { echo "loadout: slot panel text $lit"; exit 1; }
echo "ok"
