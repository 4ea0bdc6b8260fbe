#!/bin/sh
# Redraws resources/images from draw_art.cpp (needs g++, pkg-config and qt6-base-dev).
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -fPIC "$here/draw_art.cpp" -o "$work/draw_art" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/draw_art" "$here/../images"
