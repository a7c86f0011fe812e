#!/usr/bin/env bash
# Measures delta updates over nginx: one 1 GiB file, then a release where 10 places of 4 KiB are overwritten
# and 64 KiB are inserted in the middle. Counts what the update fetched from nginx's access log, sets it beside
# what a whole download and fixed 1 MiB chunks would fetch, times the update beside the status check that
# hashes the same file, and runs the same update with the chunk index missing. The update runs twice over: as a
# player has it after installing version 1 with this launcher (the file's index kept from that install), and with
# no kept index, so that the old file is read to find its chunks. Builds in Release, writes its
# data under a temporary directory, prints one table and removes what it made.
#
#   bench/delta.sh
#
#   REPEAT=3                     timed rounds per comparison; the table shows the median
#   AGAINST=<quillmere-patch>    another build (an earlier commit's) whose update without a kept index takes its
#                                turn in every round, so that the two are compared under the same load
#   BUILD_DIR=<repo>/build-bench
#   TMPDIR=/tmp                  where the data goes (about 6 GiB at a time)
set -euo pipefail
export LC_ALL=C

readonly REPEAT=${REPEAT:-3}
readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly repo=$(dirname "$here")
# shellcheck source=bench/timing.sh
. "$here/timing.sh"
readonly build=${BUILD_DIR:-$repo/build-bench}
readonly patch_cli=$build/src/quillmere-patch
readonly against=${AGAINST:-}
readonly MIB=1048576
readonly file_bytes=$((1024 * MIB))

for tool in cmake python3 nginx node /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "delta.sh: $tool is missing (see bench/README.md)" >&2; exit 1; }
done

echo "building in Release under $build ..." >&2
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BUILD_TESTS=OFF -DQUILLMERE_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" -j2 --target quillmere-patch >/dev/null
bash "$repo/scripts/build-server.sh" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-delta.XXXXXX")
cleanup() {
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/results" "$work/served"

# fetched_bytes PREFIX: the body bytes nginx sent for requests under /PREFIX/ since the log was last emptied.
fetched_bytes() { awk -v p="/$1/" 'index($1, p) == 1 { sum += $3 } END { print sum + 0 }' "$work/nginx/access.log"; }
file_requests() { awk -v p="/$1/client/files/" 'index($1, p) == 1' "$work/nginx/access.log"; }
empty_log() { : >"$work/nginx/access.log"; kill -USR1 "$nginx_pid"; sleep 0.2; }

release() {
  node "$repo/server/bin/quillmere-release.mjs" --source "$1" --out "$work/served/$2" --version "$3" \
    --public-url "$origin/$2" >/dev/null
}

start_nginx 46000

echo "writing the two versions of a $((file_bytes / MIB)) MiB file ..." >&2
mkdir -p "$work/v1/data" "$work/v2/data"
python3 - "$work/v1/data/big.pak" "$work/v2/data/big.pak" "$file_bytes" <<'EOF'
import random, sys
old, new, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
generator = random.Random(1)
with open(old, "wb") as out:
    for _ in range(size // (1 << 20)):
        out.write(generator.randbytes(1 << 20))
data = bytearray(open(old, "rb").read())
# Ten places of 4 KiB overwritten, spread over the file, then 64 KiB inserted in the middle.
for place in range(10):
    at = (place * 2 + 1) * size // 20
    data[at:at + 4096] = generator.randbytes(4096)
data[size // 2:size // 2] = generator.randbytes(64 * 1024)
open(new, "wb").write(data)
EOF

echo "writing the releases with quillmere-release ..." >&2
release_start=$EPOCHREALTIME
release "$work/v1" v1 1
release_seconds=$(awk -v s="$release_start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", e - s }')
release "$work/v2" v2 2
# The same release with its chunk indexes gone, as a host that lost them (or an older release tool) serves it.
cp -r "$work/served/v2" "$work/served/v2-noindex"
rm -r "$work/served/v2-noindex/client/chunks"
sed -i "s#$origin/v2/#$origin/v2-noindex/#g" "$work/served/v2-noindex/client/manifest"
index_file=$(find "$work/served/v2/client/chunks" -type f)
index_bytes=$(stat -c %s "$index_file")

# What fixed 1 MiB chunks would fetch: every block of the new file that differs from the old one's block at
# the same place.
fixed_chunk_bytes=$(python3 - "$work/v1/data/big.pak" "$work/v2/data/big.pak" <<'EOF'
import sys
block, changed = 1 << 20, 0
with open(sys.argv[1], "rb") as old, open(sys.argv[2], "rb") as new:
    while True:
        a, b = old.read(block), new.read(block)
        if not b:
            break
        changed += len(b) if a != b else 0
print(changed)
EOF
)
new_sha=$(sha256sum "$work/v2/data/big.pak" | cut -d' ' -f1)

data=$work/data
installed=$data/com.quillmere.launcher/client/data/big.pak
echo "installing version 1 ..." >&2
XDG_DATA_HOME=$data "$patch_cli" install --base-url "$origin/v1" >/dev/null
cp "$installed" "$work/installed-v1.pak"
kept_indexes=$data/com.quillmere.launcher/chunk-indexes
[ -d "$kept_indexes" ] || { echo "delta.sh: installing version 1 kept no chunk index" >&2; exit 1; }
cp -r "$kept_indexes" "$work/kept-v1"

# Each update starts from version 1 in place, as the player has it: with the index kept by its install, or, given
# "unkept", without it.
back_to_version_1() {
  cp "$work/installed-v1.pak" "$installed"
  printf '{\n  "version": "1"\n}' >"$data/com.quillmere.launcher/install.json"
  rm -f "$installed.part"
  rm -rf "$kept_indexes"
  [ "${1:-}" = unkept ] || cp -r "$work/kept-v1" "$kept_indexes"
  sync
}
check_version_2() {
  [ "$(sha256sum "$installed" | cut -d' ' -f1)" = "$new_sha" ] ||
    { echo "delta.sh: the updated file is not version 2" >&2; exit 1; }
}
update_delta() {
  back_to_version_1 "${2:-}"
  empty_log
  XDG_DATA_HOME=$data measure "$1" "${3:-$patch_cli}" install --json --base-url "$origin/v2"
  check_version_2
  fetched_bytes v2 >>"$work/results/$1.fetched"
  grep '^{"transfer"' "$work/last.out" >"$work/results/$1.transfer"
  file_requests v2 >"$work/results/$1.requests"
}
update_delta_reading() { update_delta "$1" unkept; }
update_delta_reading_against() { update_delta "$1" unkept "$against"; }
update_whole() {
  back_to_version_1
  empty_log
  XDG_DATA_HOME=$data measure "$1" "$patch_cli" install --json --base-url "$origin/v2-noindex"
  check_version_2
  fetched_bytes v2-noindex >>"$work/results/$1.fetched"
}
# The status of the installed version 2, which hashes the whole file once.
status_v2() {
  XDG_DATA_HOME=$data "$patch_cli" install --base-url "$origin/v2" >/dev/null
  sync
  XDG_DATA_HOME=$data measure "$1" "$patch_cli" status --base-url "$origin/v2"
  grep -q '^Installed: version 2 is up to date.$' "$work/last.out" ||
    { echo "delta.sh: status did not report version 2 installed" >&2; cat "$work/last.out" >&2; exit 1; }
}

# For reference: writing a new file of the same size at all, which every update does before its rename.
write_reference() {
  rm -f "$work/written"
  sync
  measure "$1" dd if=/dev/zero of="$work/written" bs=1M count=$((file_bytes / MIB)) status=none
  rm -f "$work/written"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "warm-up, then $REPEAT rounds ..." >&2
update_delta warmup
status_v2 warmup
sides=(update_delta status_v2 update_delta_reading update_whole write_reference)
[ -z "$against" ] || sides+=(update_delta_reading_against)
for ((round = 0; round < REPEAT; round++)); do
  for ((k = 0; k < ${#sides[@]}; k++)); do
    side=${sides[(round + k) % ${#sides[@]}]}
    "$side" "$side"
  done
done

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
mib() { awk -v b="$1" 'BEGIN { printf "%.2f MiB", b / 1048576 }'; }
delta_fetched=$(sort -g "$work/results/update_delta.fetched" "$work/results/update_delta_reading.fetched" | tail -n 1)
whole_fetched=$(sort -g "$work/results/update_whole.fetched" | tail -n 1)
delta_wall=$(median update_delta 1)
status_wall=$(median status_v2 1)
whole_wall=$(median update_whole 1)
reading_wall=$(median update_delta_reading 1)
time_ratio=$(awk -v a="$delta_wall" -v b="$status_wall" 'BEGIN { printf "%.2fx", a / b }')
reading_ratio=$(awk -v a="$reading_wall" -v b="$status_wall" 'BEGIN { printf "%.2fx", a / b }')
index_share=$(awk -v i="$index_bytes" -v f="$file_bytes" 'BEGIN { printf "%.3f %%", 100 * i / f }')
# CPU seconds with the kernel's share: writing a new file into memory costs what this machine's kernel makes
# it cost, which varies from round to round far more than the program's own work.
cpu_of() { echo "$(median "$1" 2)s, kernel $(median "$1" 4)s"; }
verdict() { awk -v ok="$1" 'BEGIN { print ok ? "met" : "MISSED" }'; }

echo
echo "$(date -u +%Y-%m-%d), $(nproc) cores, median of $REPEAT timed runs after one warm-up run of each side;"
echo "bytes from nginx's access log (the largest of the runs), manifest and index included;"
echo "data under $(dirname "$work") ($(stat -f -c %T "$work"))"
echo "load average before: $load_before, after: $load_after"
printf '%-44s %-34s %-14s %s\n' "measurement" "result" "goal" "verdict"
printf '%-44s %-34s %-14s %s\n' "update by delta: fetched" "$(mib "$delta_fetched")" "<= 2 MiB" \
  "$(verdict "$((delta_fetched <= 2 * MIB))")"
printf '%-44s %-34s %-14s %s\n' "  whole file, for comparison" "$(mib "$file_bytes")" "" "(info)"
printf '%-44s %-34s %-14s %s\n' "  fixed 1 MiB chunks, for comparison" "$(mib "$fixed_chunk_bytes")" "" "(info)"
printf '%-44s %-34s %-14s %s\n' "update by delta, index kept: wall (cpu)" "${delta_wall}s ($(cpu_of update_delta))" "" ""
printf '%-44s %-34s %-14s %s\n' "status of the same file: wall (cpu)" "${status_wall}s ($(cpu_of status_v2))" "" ""
printf '%-44s %-34s %-14s %s\n' "  update / status" "$time_ratio" "<= 2x" \
  "$(verdict "$(awk -v r="${time_ratio%x}" 'BEGIN { print r <= 2 }')")"
printf '%-44s %-34s %-14s %s\n' "update by delta, old file read: wall (cpu)" \
  "${reading_wall}s ($(cpu_of update_delta_reading))" "" ""
printf '%-44s %-34s %-14s %s\n' "  update / status" "$reading_ratio" "<= 1.3x" \
  "$(verdict "$(awk -v r="${reading_ratio%x}" 'BEGIN { print r <= 1.3 }')")"
if [ -n "$against" ]; then
  against_wall=$(median update_delta_reading_against 1)
  printf '%-44s %-34s %-14s %s\n' "  the other build: wall (cpu)" \
    "${against_wall}s ($(cpu_of update_delta_reading_against))" "" "(info)"
  printf '%-44s %-34s %-14s %s\n' "    its update / status" \
    "$(awk -v a="$against_wall" -v b="$status_wall" 'BEGIN { printf "%.2fx", a / b }')" "" "(info)"
fi
printf '%-44s %-34s %-14s %s\n' "writing a new $((file_bytes / MIB)) MiB file (dd): wall (cpu)" \
  "$(median write_reference 1)s ($(median write_reference 2)s)" "" "(info)"
printf '%-44s %-34s %-14s %s\n' "update, index missing: fetched" "$(mib "$whole_fetched")" "whole file" \
  "$(verdict "$((whole_fetched >= file_bytes))")"
printf '%-44s %-34s %-14s %s\n' "update, index missing: wall (cpu)" "${whole_wall}s ($(median update_whole 2)s)" "" "(info)"
printf '%-44s %-34s %-14s %s\n' "  same result on disk" "sha256 of version 2, both ways" "" "met"
printf '%-44s %-34s %-14s %s\n' "index size" "$index_bytes bytes, $index_share" "<= 0.2 %" \
  "$(verdict "$((index_bytes * 500 <= file_bytes))")"
printf '%-44s %-34s %-14s %s\n' "quillmere-release, 1 GiB release" "${release_seconds}s" "" "(info)"
echo
echo "quillmere-patch's own count: $(tail -n 1 "$work/results/update_delta.transfer")"
echo "range requests of one delta update:"
sed 's/^/  /' "$work/results/update_delta.requests"
