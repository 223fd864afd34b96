#!/bin/sh
# Draws the pictures that ship in images/ (needs ImageMagick's convert). Run from anywhere; writes beside itself.
# The PNGs are palette images with binary transparency to keep them a few KB; the program shrinks them by an
# integer factor (arrow by 8, file picture by 10, IIS icon by 2), so they are drawn without anti-aliasing.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

BLUE='#2b6cb0'
DARK='#1e3a5f'
GREY='#6b7280'
LIGHT='#d1d9e6'
# No time stamps in the files, so that running the script again gives the same bytes.
PNG_OPTS='-define png:exclude-chunks=date,time,tIME +set date:create +set date:modify'

# Downward arrow, 400x400.
convert -size 400x400 xc:none +antialias -fill "$BLUE" -stroke "$DARK" -strokewidth 8 \
    -draw 'polygon 145,24 255,24 255,196 356,196 200,376 44,196 145,196' \
    $PNG_OPTS -strip PNG8:arrow_down.png

# A document with a folded corner and lines of text, 500x600.
convert -size 500x600 xc:none +antialias \
    -fill white -stroke "$GREY" -strokewidth 14 -draw 'polygon 40,20 350,20 460,130 460,580 40,580' \
    -fill "$LIGHT" -draw 'polygon 350,20 350,130 460,130' \
    -stroke none -fill "$BLUE" -draw 'rectangle 100,170 330,200' \
    -fill "$GREY" \
    -draw 'rectangle 100,250 400,268' -draw 'rectangle 100,300 400,318' -draw 'rectangle 100,350 360,368' \
    -draw 'rectangle 100,400 400,418' -draw 'rectangle 100,450 380,468' -draw 'rectangle 100,500 300,518' \
    $PNG_OPTS -strip PNG8:file_image.png

# IIS application: a browser window with a globe, 32x32.
convert -size 32x32 xc:none +antialias \
    -fill '#eef3fa' -stroke "$DARK" -strokewidth 2 -draw 'rectangle 1,3 30,28' \
    -stroke none -fill "$BLUE" -draw 'rectangle 2,4 29,9' \
    -fill white -draw 'rectangle 4,6 5,7' -draw 'rectangle 7,6 8,7' \
    -fill '#2f855a' -stroke none -draw 'circle 16,19 16,12' \
    -fill none -stroke white -strokewidth 1 \
    -draw 'line 10,19 22,19' -draw 'line 16,13 16,25' \
    $PNG_OPTS -strip PNG8:IISApp_icon.png

# Window icon: an up and a down arrow on a rounded blue square, drawn at 256 and scaled down.
convert -size 256x256 xc:none \
    -fill "$BLUE" -draw 'roundrectangle 8,8 247,247 40,40' \
    -fill white \
    -draw 'polygon 82,36 134,96 102,96 102,216 62,216 62,96 30,96' \
    -draw 'polygon 174,220 226,160 194,160 194,40 154,40 154,160 122,160' \
    "$tmp/icon256.png"
convert "$tmp/icon256.png" -depth 8 -define icon:auto-resize=256,48,32,16 import_export_icon.ico

# Busy spinner: twelve dots on a ring, the bright one moving clockwise; 100x100, 12 frames, loops forever.
frames=''
i=0
while [ $i -lt 12 ]; do
    draw=''
    j=0
    while [ $j -lt 12 ]; do
        # Dot j sits at angle 30*j degrees; its brightness falls off behind the leading dot i.
        age=$(( (i - j + 12) % 12 ))
        shade=$(( 40 + age * 17 ))
        [ $shade -gt 220 ] && shade=220
        pos=$(awk -v j=$j 'BEGIN { a = (j * 30 - 90) * 3.14159265 / 180; x = 50 + 36 * cos(a); y = 50 + 36 * sin(a);
                                   printf "%d,%d %d,%d", x, y, x + 8, y }')
        colour=$(printf '#%02x%02x%02x' $shade $shade $shade)
        draw="$draw -fill '$colour' -draw 'circle $pos'"
        j=$((j + 1))
    done
    eval convert -size 100x100 xc:none +antialias $draw "$tmp/frame$i.gif"
    frames="$frames $tmp/frame$i.gif"
    i=$((i + 1))
done
convert -dispose background -delay 8 -loop 0 $frames loading_animation.gif
