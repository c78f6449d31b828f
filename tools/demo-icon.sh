#!/bin/sh
# demo-icon.sh CONVERT OUT: draws the demo's window icon (64x64 PNG): a shot flying at a tower of
# crates over the ground, in the demo's colours.
set -e
"$1" -size 64x64 xc:'#7ec8f0' \
	-fill '#5a9a3c' -draw 'rectangle 0,50 63,63' \
	-fill '#b07a3a' -stroke '#6b4420' -draw 'rectangle 36,36 50,49' -draw 'rectangle 36,22 50,35' -draw 'rectangle 51,36 62,49' \
	-fill '#e8c020' -stroke '#806000' -draw 'circle 43,14 43,8' \
	-fill '#d03030' -stroke '#701010' -draw 'circle 14,26 14,19' \
	-stroke none -fill '#ffffff' -draw 'circle 12,24 12,22' \
	-depth 8 "PNG32:$2"
