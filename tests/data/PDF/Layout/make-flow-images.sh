#!/bin/sh
# Writes the small images that the flow image tests place: one picture, 48 x 32
# pixels, in four formats. Its quadrants differ in colour and a gradient runs
# across it, so that a crop, a turn or a mirror shows in every pixel.
# Run from this folder; needs ImageMagick's convert.
set -e
convert -size 48x32 xc:black \
    -fill '#d02020' -draw 'rectangle 0,0 23,15' \
    -fill '#20a040' -draw 'rectangle 24,0 47,15' \
    -fill '#2040c0' -draw 'rectangle 0,16 23,31' \
    -fill '#e0c020' -draw 'rectangle 24,16 47,31' \
    \( -size 48x32 gradient:white-black \) -compose multiply -composite \
    -fill white -draw 'rectangle 4,4 9,9' \
    -alpha off -depth 8 flow-image.ppm
convert flow-image.ppm -strip -depth 8 -define png:color-type=2 -define png:exclude-chunks=date,time flow-image.png
convert flow-image.ppm -strip -quality 95 -sampling-factor 1x1 flow-image.jpg
convert flow-image.ppm -strip -depth 8 -compress lzw flow-image.tif
convert flow-image.ppm -strip +dither -colors 64 flow-image.gif
rm flow-image.ppm
