#!/usr/bin/env bash
# Measures installations over a shaped link: a network namespace of the benchmark's own whose loopback is held
# to a rate by tc's token bucket filter (the kernel here has no netem). At each rate a first installation of 48
# files runs beside one curl process fetching the same URLs over one kept-alive connection, and the installation
# runs again under --limit-rate, its average set beside the limit. Builds in Release, writes its data under a
# temporary directory, prints one table and removes what it made.
#
#   bench/link.sh
#
#   REPEAT=3                     timed rounds per comparison; the table shows the median
#   LINKS="100mbit 1gbit none"   link rates as tc writes them; "none" leaves the loopback unshaped
#   LIMITS="8M 16M 16M"          the --limit-rate run's limit on each of those links, in curl's notation
#   AGAINST=<quillmere-patch>    another build (an earlier commit's) whose install takes its turn in every round,
#                                set beside this one's in wall and CPU time
#   BUILD_DIR=<repo>/build-bench
#   TMPDIR=/tmp                  where the data goes (about 400 MiB at a time)
set -euo pipefail
export LC_ALL=C

readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly repo=$(dirname "$here")

# The namespace is made first, as the user's own: nothing outside it is shaped or sees the server.
if [ -z "${QUILLMERE_LINK_NAMESPACE:-}" ]; then
  for tool in unshare tc ip cmake python3 nginx curl /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "link.sh: $tool is missing (see bench/README.md)" >&2; exit 1; }
  done
  build=${BUILD_DIR:-$repo/build-bench}
  echo "building in Release under $build ..." >&2
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BUILD_TESTS=OFF -DQUILLMERE_BUILD_SHELL=OFF \
    >/dev/null
  cmake --build "$build" -j2 --target quillmere-patch >/dev/null
  exec env QUILLMERE_LINK_NAMESPACE=1 BUILD_DIR="$build" unshare --map-root-user --net bash "$0" "$@"
fi

readonly REPEAT=${REPEAT:-3}
read -r -a links <<<"${LINKS:-100mbit 1gbit none}"
read -r -a limits <<<"${LIMITS:-8M 16M 16M}"
readonly patch_cli=$BUILD_DIR/src/quillmere-patch
readonly against=${AGAINST:-}
readonly MIB=1048576
readonly count=48
readonly size=$((4 * MIB))
readonly bytes=$((count * size))

ip link set lo up
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-link.XXXXXX")
# shellcheck source=bench/timing.sh
. "$here/timing.sh"
cleanup() {
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/results" "$work/served"
# The namespace holds nothing else, so the first port is free.
start_nginx 8080

echo "writing $count files of $((size / MIB)) MiB ..." >&2
python3 "$here/make_release.py" --count "$count" --size "$size" --files-dir "$work/served/files" \
  --manifest "$work/served/client/manifest" --url-base "$origin/files"
write_curl_config "$work/served/client/manifest" "$work/curl-out" >"$work/curl.config"

# install_with CLI LABEL [OPTION...]: a first installation by that build of the CLI, from an empty data folder.
install_with() {
  rm -rf "$work/install-data"
  # Write-back of the previous run's files would otherwise land in this one.
  sync
  XDG_DATA_HOME=$work/install-data measure "$2" "$1" install --base-url "$origin" "${@:3}"
}
install_quillmere() { install_with "$patch_cli" "$1"; }
install_limited() { install_with "$patch_cli" "$1" --limit-rate "$limit"; }
install_against() { install_with "$against" "$1"; }
limit_bytes() {
  awk -v l="$1" 'BEGIN {
    s = substr(l, length(l)); m = s ~ /[kK]/ ? 1024 : s ~ /[mM]/ ? 1048576 : s ~ /[gG]/ ? 1073741824 : 1
    print (l + 0) * m }'
}
install_curl() {
  rm -rf "$work/curl-out"
  sync
  measure "$1" curl --config "$work/curl.config"
}

sides=(install_quillmere install_curl)
[ -z "$against" ] || sides+=(install_against)
# run_side SIDE: one timed run, shown as it ends with the load average of the minute before it.
run_side() {
  "$1" "$1"
  echo "  $1: $(tail -n 1 "$work/results/$1" | cut -d' ' -f1-2) (wall, cpu s), load $(cut -d' ' -f1 /proc/loadavg)" >&2
}
wall_cpu() { printf '%.2fs (%.2fs) ' "$(median "$1" 1)" "$(median "$1" 2)"; }
mib_per_s() { awk -v t="$(median "$1" 1)" -v b="$bytes" 'BEGIN { printf "%.1f MiB/s", b / 1048576 / t }'; }

table=()
row() { table+=("$(printf '%-9s %-34s %-30s %-8s %-14s %s' "$@")"); }
row "link" "install wall (cpu)" "reference" "ratio" "goal" "verdict"
for i in "${!links[@]}"; do
  link=${links[$i]}
  limit=${limits[$i]}
  limit_bytes=$(limit_bytes "$limit")
  if [ "$link" = none ]; then
    tc qdisc del dev lo root 2>/dev/null || true
  else
    # The bucket holds at least two loopback packets (64 KiB each) and about 4 ms at the rate.
    burst=$(awk -v r="$link" 'BEGIN {
      m = r ~ /gbit/ ? 1e9 : r ~ /mbit/ ? 1e6 : 1e3; b = (r + 0) * m / 8 / 250
      printf "%d", b < 131072 ? 131072 : b }')
    tc qdisc replace dev lo root tbf rate "$link" burst "$burst" latency 50ms
  fi
  echo "link $link: $REPEAT rounds ..." >&2
  rm -f "$work/results/"*
  for side in "${sides[@]}"; do "$side" warmup; done
  for ((round = 0; round < REPEAT; round++)); do
    # Each round starts with the next side, so that none always follows the same neighbour.
    for ((k = 0; k < ${#sides[@]}; k++)); do run_side "${sides[(round + k) % ${#sides[@]}]}"; done
    run_side install_limited
  done
  r=$(awk -v a="$(median install_curl 1)" -v b="$(median install_quillmere 1)" 'BEGIN { printf "%.2fx", a / b }')
  row "$link" "$(wall_cpu install_quillmere)$(mib_per_s install_quillmere)" \
    "curl: $(mib_per_s install_curl)" "$r" ">= 1.0x curl" \
    "$(awk -v r="${r%x}" 'BEGIN { print (r >= 1.0 ? "met" : "MISSED") }')"
  if [ -n "$against" ]; then
    row "" "" "other build: $(wall_cpu install_against)" \
      "$(awk -v a="$(median install_against 1)" -v b="$(median install_quillmere 1)" 'BEGIN { printf "%.2fx", a / b }')" \
      "(info)" "CPU this/other: $(awk -v a="$(median install_quillmere 2)" -v b="$(median install_against 2)" \
        'BEGIN { printf "%.2fx", a / b }')"
  fi
  held=$(awk -v t="$(median install_limited 1)" -v b="$bytes" -v l="$limit_bytes" 'BEGIN { printf "%.3f", b / t / l }')
  row "" "--limit-rate $limit: $(mib_per_s install_limited)" \
    "limit: $(awk -v l="$limit_bytes" 'BEGIN { printf "%.1f MiB/s", l / 1048576 }')" "${held}x" "1.0x +-10 %" \
    "$(awk -v h="$held" 'BEGIN { print (h >= 0.9 && h <= 1.1 ? "met" : "MISSED") }')"
done

echo
echo "$(date -u +%Y-%m-%d), $(nproc) cores, $count x $((size / MIB)) MiB, median of $REPEAT timed runs after one warm-up;"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${table[@]}"
