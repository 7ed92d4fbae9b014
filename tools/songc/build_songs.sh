#!/bin/sh
# Compiles every assets/songs/src/*.song into assets/songs/*.mid and writes assets/songs/songs.tsv.
# Usage: tools/songc/build_songs.sh [path/to/zorvane-songc]   (run from anywhere)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
songc=${1:-}
if [ -z "$songc" ]; then
    songc=$(ls -t "$root"/build*/tools/songc/zorvane-songc 2>/dev/null | head -n 1 || true)
fi
if [ -z "$songc" ] || [ ! -x "$songc" ]; then
    echo "build_songs.sh: build zorvane-songc first (cmake --build BUILD --target zorvane-songc)" >&2
    exit 1
fi
src="$root/assets/songs/src"
out="$root/assets/songs"
for f in "$src"/*.song; do
    name=$(basename "$f" .song)
    "$songc" "$f" -o "$out/$name.mid"
done
# Sources named relative to the root, so the table does not depend on where the tree lives.
cd "$root"
"$songc" --tsv assets/songs/src/*.song > "$out/songs.tsv"
echo "build_songs.sh: $(ls "$src"/*.song | wc -l) songs compiled into assets/songs"
