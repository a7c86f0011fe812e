#!/usr/bin/env bash
# Draws the bundle icons in packaging/icons/ from the page's brand mark (ui/public/quillmere.svg).
# Run it after the mark changes and commit what it writes; the build only reads the results, and scales the
# desktop's other icon sizes down from the largest, 512x512.png.
# Needs ImageMagick, gdk-pixbuf-thumbnailer with the SVG loader (librsvg2-common) and python3.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mark="$root/ui/public/quillmere.svg"
icons="$root/packaging/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ImageMagick's SVG reader needs a delegate that is often missing; gdk-pixbuf's loader is librsvg.
# The mark is drawn once, large, and every size is scaled down from that one drawing.
gdk-pixbuf-thumbnailer -s 1024 "$mark" "$work/mark.png"
for size in 16 24 32 48 64 128 256 512 1024; do
  # -strip drops the time stamps, so that an unchanged mark gives byte-identical files.
  convert "$work/mark.png" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$work/$size.png"
done

mkdir -p "$icons"
cp "$work/32.png" "$icons/32x32.png"
cp "$work/128.png" "$icons/128x128.png"
cp "$work/256.png" "$icons/128x128@2x.png"
cp "$work/512.png" "$icons/512x512.png"
convert "$work"/{16,24,32,48,64,256}.png -strip "$icons/icon.ico"

# ImageMagick cannot write an ICNS container: each entry is a four-letter type, a big-endian length
# that counts its eight-byte header, and a PNG.
python3 - "$work" "$icons/icon.icns" <<'PY'
import struct
import sys

work, target = sys.argv[1], sys.argv[2]
entries = [("icp4", 16), ("icp5", 32), ("icp6", 64), ("ic07", 128), ("ic08", 256), ("ic09", 512),
           ("ic10", 1024), ("ic11", 32), ("ic12", 64), ("ic13", 256), ("ic14", 512)]
body = b""
for kind, size in entries:
    with open(f"{work}/{size}.png", "rb") as png:
        data = png.read()
    body += kind.encode("ascii") + struct.pack(">I", 8 + len(data)) + data
with open(target, "wb") as icns:
    icns.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY
echo "wrote $icons"
