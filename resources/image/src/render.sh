#!/usr/bin/env bash
# Renders the hand-written SVG icons in this folder into the PNG and ICO files
# that resources.qrc compiles into the program. Run it after changing an SVG and
# commit the results; the build itself only reads the rendered files.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert, development tools
# that the build does not need.
set -euo pipefail
cd "$(dirname "$0")"
image=..
qss=../../qss
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

png() { rsvg-convert --width "$3" --height "$3" --output "$2" "$1"; }

# Panel, tab and tree icons, 32 pixels: Qt scales them down for 16-pixel slots
# and shows them sharp at twice the scale.
for name in home add delete export import gray_add gray_delete gray_export gray_import custom_network; do
  png "$name.svg" "$image/$name.png" 32
done

# Style-sheet images, at twice their size on screen (14 pixels; the arrows
# of spin and combo boxes 8 x 5).
for name in check close close_hover; do
  png "$name.svg" "$qss/$name.png" 28
done
for name in arrow_up arrow_down arrow_up_disabled arrow_down_disabled; do
  rsvg-convert --width 16 --height 10 --output "$qss/$name.png" "$name.svg"
done

# Icon files with every size a desktop asks for; the small sizes use the
# simplified drawing, which stays readable at 16 pixels.
ico() {
  local out=$1 small=$2 large=$3 sizes=() size
  for size in 16 24 32; do
    png "$small" "$tmp/$size.png" "$size"; sizes+=("$tmp/$size.png")
  done
  for size in 48 64 128 256; do
    [ -n "$large" ] || break
    png "$large" "$tmp/$size.png" "$size"; sizes+=("$tmp/$size.png")
  done
  convert "${sizes[@]}" "$out"
}
ico "$image/Corvane.ico" corvane-small.svg corvane.svg
ico "$image/custom_device.ico" custom_device.svg ""
