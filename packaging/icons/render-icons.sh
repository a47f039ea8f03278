#!/usr/bin/env bash
# Renders the application icon's PNG sizes from the SVG. The PNGs are kept in
# the repository so that building needs no SVG renderer; run this after editing
# the SVG (needs rsvg-convert: apt-get install librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
name=com.korvane.Velmora
for size in 16 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --output "${size}x${size}/$name.png" "$name.svg"
done
