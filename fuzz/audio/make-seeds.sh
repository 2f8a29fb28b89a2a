#!/usr/bin/env bash
# Makes the seed corpus of audio_load_fuzzer in folder $1: generated edge-case images and the
# small tool-made fixtures of the audio tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make-seeds.sh OUTPUT_FOLDER}
mkdir -p "$out"
python3 "$here/make_seeds.py" "$out"
for f in "$here"/../../tests/audio/fixtures/*.wav "$here"/../../tests/audio/fixtures/*.aiff; do
  if [ "$(stat -c %s "$f")" -le 4096 ]; then cp "$f" "$out/"; fi
done
