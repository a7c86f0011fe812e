#!/usr/bin/env bash
# Times `quillmere-patch move` of an installed game of a few GiB beside GNU mv doing the same: on one file system
# (a rename, whatever the size), and to another one (/dev/shm, a tmpfs) and back, where the move copies every file,
# syncs it, reads it back to compare digests and only then removes the old copy, while mv copies and removes. Builds
# in Release, writes its data under a temporary directory, prints one table and removes what it made.
#
#   bench/move.sh
#
#   REPEAT=3                     timed rounds per measurement; the table shows the median
#   SIZE_MIB=2048 FILES=8        the game: FILES files of random bytes, SIZE_MIB in all
#   OTHER_FS=/dev/shm            a folder on another file system, with room for the game
#   BUILD_DIR=<repo>/build-bench
#   PATCH_CLI=<path>             a quillmere-patch already built, instead of building one
#   TMPDIR=/tmp                  where the game is written
set -euo pipefail
export LC_ALL=C

readonly REPEAT=${REPEAT:-3}
readonly SIZE_MIB=${SIZE_MIB:-2048}
readonly FILES=${FILES:-8}
readonly OTHER_FS=${OTHER_FS:-/dev/shm}
readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly repo=$(dirname "$here")
# shellcheck source=bench/timing.sh
. "$here/timing.sh"
readonly build=${BUILD_DIR:-$repo/build-bench}

if [ -n "${PATCH_CLI:-}" ]; then
  patch_cli=$PATCH_CLI
else
  echo "building in Release under $build ..." >&2
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BUILD_TESTS=OFF -DQUILLMERE_BUILD_SHELL=OFF >/dev/null
  cmake --build "$build" -j2 --target quillmere-patch >/dev/null
  patch_cli=$build/src/quillmere-patch
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-move.XXXXXX")
other=$(mktemp -d "$OTHER_FS/quillmere-move.XXXXXX")
cleanup() { rm -rf "$work" "$other"; }
trap cleanup EXIT
mkdir -p "$work/results" "$work/data/com.quillmere.launcher" "$work/config"
if [ "$(stat -c %d "$work")" = "$(stat -c %d "$other")" ]; then
  echo "move.sh: $OTHER_FS is on the same file system as $work; set OTHER_FS" >&2
  exit 1
fi

echo "writing a game of $SIZE_MIB MiB in $FILES files ..." >&2
game=$work/game
mkdir -p "$game/data"
for i in $(seq 1 "$FILES"); do
  head -c $((SIZE_MIB * 1048576 / FILES)) /dev/urandom >"$game/data/pack$i.pak"
done
echo '{"version": "1.0"}' >"$work/data/com.quillmere.launcher/install.json"
sync

patch=(env "XDG_DATA_HOME=$work/data" "XDG_CONFIG_HOME=$work/config" "$patch_cli")
# The game starts in $game for every round: recorded there, then moved and brought back untimed when needed.
mkdir -p "$work/config/com.quillmere.launcher"
printf '{"install_folder": "%s"}\n' "$game" >"$work/config/com.quillmere.launcher/settings.json"

for round in $(seq 1 "$REPEAT"); do
  echo "round $round of $REPEAT ..." >&2
  measure same_fs_patch "${patch[@]}" move "$work/renamed"
  "${patch[@]}" move "$game" >/dev/null
  measure same_fs_mv mv "$game" "$work/renamed"
  mv "$work/renamed" "$game"

  sync
  measure across_patch "${patch[@]}" move "$other/game"
  sync
  measure back_patch "${patch[@]}" move "$game"
  sync
  measure across_mv mv "$game" "$other/game"
  sync
  measure back_mv mv "$other/game" "$game"
done

printf '\n%-44s %10s %10s %10s\n' "median of $REPEAT rounds, $SIZE_MIB MiB in $FILES files" wall_s cpu_s rss_mib
for label in same_fs_patch same_fs_mv across_patch across_mv back_patch back_mv; do
  printf '%-44s %10.3f %10.2f %10.1f\n' "$label" "$(median "$label" 1)" "$(median "$label" 2)" \
    "$(awk -v k="$(median "$label" 3)" 'BEGIN { print k / 1024 }')"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
