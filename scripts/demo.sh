#!/usr/bin/env bash
# The demo: installs what the build needs, builds a release build in build/release, generates
# the demo media into examples/media, writes examples/demo.crix with crix edit (the
# frame-accurate trim needs fingerprints measured on the generated media), renders it to
# out/demo.mp4 and prints what crix info says about it.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${CLIPROW_JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/install-deps.sh

echo "== build (release)"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCLIPROW_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$jobs" --target crix cliprow-testmedia

crix=build/release/bin/crix
media=examples/media
project=examples/demo.crix

echo "== media"
build/release/bin/cliprow-testmedia "$media"

echo "== project"
# crix edit stores the paths relative to the project's directory (media/...), so the project
# plays from wherever crix runs. -y: the project of an earlier run is replaced.
"$crix" edit "$project" new -y --mode 0 --size 640x360 --fps 25 --samplerate 48000 --channels 2 \
    --sampleformat s16 >/dev/null

# 0: the opening, fading in from black, with a text watermark at the top.
"$crix" edit "$project" add "$media/short_gop.mp4" --trim 0..2500 --fade 500..0 >/dev/null
"$crix" edit "$project" effect 0 fadefromblack --duration 800 >/dev/null
"$crix" edit "$project" watermark 0 "?size=28&color=FFFF00" --text "Cliprow demo" \
    --xalign 1 --yalign 0 --y 12 --duration 2000 >/dev/null

# 1: a frame-accurate cut (its first and last pictures named by fingerprint), cropped at the
# sides and padded above and below.
"$crix" edit "$project" add "$media/long_gop.mp4" --trim 2000..5000 --accurate \
    --crop 40,0,40,0 --pad 0,30,0,30 >/dev/null

# 2: subtitles from a SubRip file, and a picture in the corner.
"$crix" edit "$project" add "$media/short_gop.mkv" --trim 0..3000 \
    --subtitles "$media/subtitles.srt" >/dev/null
"$crix" edit "$project" watermark 2 "$media/still.png" --xalign 2 --yalign 0 --x 10 --y 10 \
    --width 96 --height 72 >/dev/null

# 3: a clip without sound, given replacement audio, in grey, fading out.
"$crix" edit "$project" add "$media/video_only.mp4" --replace-audio "$media/audio_only.m4a" \
    --fade 0..800 --volume 0.8 >/dev/null
"$crix" edit "$project" effect 3 grayscale >/dev/null
"$crix" edit "$project" effect 3 fadetoblack --start 1200 --duration 800 >/dev/null

echo "== render"
mkdir -p out
"$crix" render "$project" out/demo.mp4 -y

echo "== crix info"
"$crix" info "$project"

echo
echo "The demo video is $(pwd)/out/demo.mp4"
