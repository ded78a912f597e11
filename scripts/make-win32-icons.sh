#!/usr/bin/env bash
# Renders the window's SVG pictures (src/platform/qt/icons) into the .ico files that the
# Windows resource script embeds, so that both views show the same pictures. The .ico
# files are committed; run this again after changing a picture. It also renders the
# program's icon (tray.svg) into the PNG sizes of the Linux desktop's icon theme.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/.."
svg_dir=src/platform/qt/icons
ico_dir=src/platform/win32/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$ico_dir"
for svg in "$svg_dir"/*.svg; do
  name=$(basename "$svg" .svg)
  sizes=()
  for size in 16 20 24 32 48; do
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/$name-$size.png"
    sizes+=("$work/$name-$size.png")
  done
  convert "${sizes[@]}" "$ico_dir/$name.ico"
done
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$svg_dir/tray.svg" \
    -o "packaging/linux/icons/orvo-dde-excel-$size.png"
done
