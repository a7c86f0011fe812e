#!/usr/bin/env bash
# Measures the patcher beside a reference tool on the same data, in one run: hashing one large file,
# the status check of a large installation, whole installations from nginx over loopback, many small
# files behind a slow link, and an interrupted installation resumed. Builds in Release, writes its
# data under a temporary directory, prints one table and removes what it made.
#
#   bench/run.sh [sha256] [status] [install] [latency] [resume]      all of them when none is named
#
#   REPEAT=5                     timed rounds per comparison; the table shows the median
#   LATENCY_REPEAT=3             rounds of the slow-link comparison (one file at a time takes ~2 minutes)
#   BUILD_DIR=<repo>/build-bench
#   TMPDIR=/tmp                  where the data goes (about 5 GiB at a time)
set -euo pipefail
export LC_ALL=C

readonly REPEAT=${REPEAT:-5}
readonly LATENCY_REPEAT=${LATENCY_REPEAT:-3}
readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly repo=$(dirname "$here")
# shellcheck source=bench/timing.sh
. "$here/timing.sh"
readonly build=${BUILD_DIR:-$repo/build-bench}
readonly patch_cli=$build/src/quillmere-patch
readonly hash_files=$build/bench/quillmere-bench-sha256

readonly MIB=1048576
readonly big_file_bytes=$((1024 * MIB))
readonly status_files=10000
readonly status_file_bytes=214748 # 10,000 of them make 2 GiB
readonly install_sets=("200 $((5 * MIB))" "20 $((50 * MIB))")
readonly latency_files=2000
readonly latency_file_bytes=65536
readonly latency_ms=50
readonly resume_bytes=$((1024 * MIB))

sections=("$@")
((${#sections[@]})) || sections=(sha256 status install latency resume)
for section in "${sections[@]}"; do
  case $section in
    sha256 | status | install | latency | resume) ;;
    *) echo "usage: bench/run.sh [sha256] [status] [install] [latency] [resume]" >&2; exit 2 ;;
  esac
done
# The content server is Debian's nginx, which no one here wrote: it serves from the page cache with
# sendfile, as a real content server does, so that the patcher's own costs are not hidden behind it.
if ! command -v nginx >/dev/null; then
  echo "installing nginx-light ..." >&2
  apt-get -o DPkg::Lock::Timeout=600 install -y nginx-light >/dev/null
fi
for tool in cmake python3 openssl curl nginx /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (see bench/README.md)" >&2; exit 1; }
done

echo "building in Release under $build ..." >&2
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BUILD_TESTS=OFF -DQUILLMERE_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" -j2 --target quillmere-patch quillmere-bench-sha256 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-bench.XXXXXX")
proxy_pid=
stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$proxy_pid"
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/results" "$work/served"

# Among the ports set aside for servers started by hand.
start_nginx 45000
readonly port=${origin##*:}

# compare SIDE...: each side is a function taking the label to record under. One warm-up run of every
# side, recorded under "warmup" and never counted, then REPEAT rounds; each round starts with the
# next side, so that no side always runs right after the same neighbour.
compare() {
  local sides=("$@") round k
  for side in "${sides[@]}"; do "$side" warmup; done
  for ((round = 0; round < REPEAT; round++)); do
    for ((k = 0; k < ${#sides[@]}; k++)); do
      side=${sides[(round + k) % ${#sides[@]}]}
      "$side" "$side"
    done
  done
}

peak() { cut -d' ' -f"$2" "$work/results/$1" | sort -g | tail -n 1; }

# Dirty pages of freshly written data would otherwise be written back during the next timed run.
settle() { sync; }

table=()
row() { table+=("$(printf '%-32s %-30s %-52s %-8s %-10s %s' "$@")"); }
row "measurement" "quillmere wall (cpu)" "reference wall (cpu)" "ratio" "goal" "verdict"

timing() { printf '%.3fs (%.2fs) %.0f MiB/s' "$(median "$1" 1)" "$(median "$1" 2)" "$(awk -v b="$2" -v t="$(median "$1" 1)" 'BEGIN { print b / 1048576 / t }')"; }
ratio() { awk -v a="$(median "$1" 1)" -v b="$(median "$2" 1)" 'BEGIN { printf "%.3fx", a / b }'; }
verdict() { awk -v r="${1%x}" -v op="$2" -v g="$3" 'BEGIN { ok = op == ">=" ? r >= g : r <= g; print ok ? "met" : "MISSED" }'; }

# sha256_of against openssl on one large file: throughput, so the ratio is openssl's time over ours.
run_sha256() {
  echo "sha256: writing a $((big_file_bytes / MIB)) MiB file ..." >&2
  python3 "$here/make_release.py" --count 1 --size "$big_file_bytes" --files-dir "$work/big" \
    --manifest "$work/big/manifest" --url-base unused
  local big_file=$work/big/d000/f00000.bin
  settle
  sha_quillmere() { measure "$1" "$hash_files" "$big_file"; }
  sha_openssl() { measure "$1" openssl dgst -sha256 "$big_file"; }
  local ours theirs
  ours=$("$hash_files" "$big_file" | cut -d' ' -f1)
  theirs=$(openssl dgst -sha256 "$big_file" | awk '{ print $NF }')
  [ "$ours" = "$theirs" ] || { echo "run.sh: sha256_of gives $ours, openssl $theirs" >&2; exit 1; }

  echo "sha256: $REPEAT rounds ..." >&2
  compare sha_quillmere sha_openssl
  local r
  r=$(ratio sha_openssl sha_quillmere)
  row "sha256_of, 1 GiB file" "$(timing sha_quillmere "$big_file_bytes")" \
    "openssl dgst: $(timing sha_openssl "$big_file_bytes")" "$r" ">= 0.95x" "$(verdict "$r" ">=" 0.95)"
  rm -rf "$work/big"
}

# The status check of an installation whose recorded version matches, so every file is hashed,
# against hashing the same files without the patcher.
run_status() {
  local data=$work/status-data client=$work/status-data/com.quillmere.launcher/client
  local bytes=$((status_files * status_file_bytes))
  echo "status: writing $status_files files, $((bytes / MIB)) MiB ..." >&2
  python3 "$here/make_release.py" --count "$status_files" --size "$status_file_bytes" --files-dir "$client" \
    --manifest "$work/served/status/client/manifest" --url-base "$origin/status/files"
  printf '{\n  "version": "1.0.0"\n}' >"$data/com.quillmere.launcher/install.json"
  (cd "$client" && find . -type f -printf '%P\0' | sort -z) >"$work/status-files"
  settle

  status_quillmere() {
    XDG_DATA_HOME=$data measure "$1" "$patch_cli" status --base-url "$origin/status"
    grep -q '^Installed: version 1.0.0 is up to date.$' "$work/last.out" ||
      { echo "run.sh: status did not report the installation intact:" >&2; cat "$work/last.out" >&2; exit 1; }
  }
  status_sha256_of_loop() { (cd "$client" && measure "$1" xargs -0 "$hash_files" <"$work/status-files"); }
  status_openssl() { (cd "$client" && measure "$1" xargs -0 openssl dgst -sha256 <"$work/status-files"); }

  echo "status: $REPEAT rounds ..." >&2
  compare status_quillmere status_openssl status_sha256_of_loop
  local label="status, $status_files files / $((bytes / MIB)) MiB" r
  # One process on each of the two cores could at best halve openssl's time.
  r=$(ratio status_quillmere status_openssl)
  row "$label" "$(timing status_quillmere "$bytes")" "openssl dgst: $(timing status_openssl "$bytes")" \
    "$r" "<= 0.6x" "$(verdict "$r" "<=" 0.6)"
  r=$(ratio status_quillmere status_sha256_of_loop)
  row "" "" "sha256_of loop: $(timing status_sha256_of_loop "$bytes")" "$r" "(info)"
  rm -rf "$data" "$work/served/status"
}

# A first installation against curl fetching the same URLs: one curl process for all of them, one
# after another over one kept-alive connection. Two more curl runs are shown to
# read the result by, not judged: curl followed by hashing what it wrote (verification done the
# obvious way), and curl discarding the bodies (how fast the server and loopback go at all).
run_install() {
  local set count size name bytes
  for set in "${install_sets[@]}"; do
    read -r count size <<<"$set"
    name=${count}x$((size / MIB))MiB
    bytes=$((count * size))
    echo "install $name: writing the release ..." >&2
    python3 "$here/make_release.py" --count "$count" --size "$size" --files-dir "$work/served/$name/files" \
      --manifest "$work/served/$name/client/manifest" --url-base "$origin/$name/files"
    write_curl_config "$work/served/$name/client/manifest" "$work/curl-out" >"$work/curl.config"
    write_curl_config "$work/served/$name/client/manifest" /dev/null >"$work/curl-discard.config"
    settle

    install_quillmere() {
      rm -rf "$work/install-data"
      settle
      XDG_DATA_HOME=$work/install-data measure "$1" "$patch_cli" install --base-url "$origin/$name"
    }
    install_curl() {
      rm -rf "$work/curl-out"
      settle
      measure "$1" curl --config "$work/curl.config"
      [ "$(find "$work/curl-out" -type f | wc -l)" -eq "$count" ] ||
        { echo "run.sh: curl did not fetch all $count files" >&2; exit 1; }
    }
    install_curl_then_hash() {
      rm -rf "$work/curl-out"
      settle
      measure "$1" sh -c 'curl --config "$1" && find "$2" -type f -print0 | xargs -0 openssl dgst -sha256' \
        sh "$work/curl.config" "$work/curl-out"
    }
    install_curl_discard() { measure "$1" curl --config "$work/curl-discard.config"; }

    echo "install $name: $REPEAT rounds ..." >&2
    rm -f "$work/results/install_"*
    compare install_quillmere install_curl install_curl_then_hash install_curl_discard
    local r
    r=$(ratio install_curl install_quillmere)
    row "install, $count x $((size / MIB)) MiB" "$(timing install_quillmere "$bytes")" \
      "curl: $(timing install_curl "$bytes")" "$r" ">= 1.0x" "$(verdict "$r" ">=" 1.0)"
    row "" "" "curl, then openssl dgst: $(timing install_curl_then_hash "$bytes")" \
      "$(ratio install_curl_then_hash install_quillmere)" "(info)"
    row "" "" "curl to /dev/null: $(timing install_curl_discard "$bytes")" \
      "$(ratio install_curl_discard install_quillmere)" "(info)"
    local rss_mib curl_rss_mib
    rss_mib=$(awk -v k="$(peak install_quillmere 3)" 'BEGIN { printf "%.1f", k / 1024 }')
    curl_rss_mib=$(awk -v k="$(peak install_curl 3)" 'BEGIN { printf "%.1f", k / 1024 }')
    row "  peak RSS, $count x $((size / MIB)) MiB" "$rss_mib MiB" "curl: $curl_rss_mib MiB" "" "< 64 MiB" \
      "$(awk -v m="$rss_mib" 'BEGIN { print m < 64 ? "met" : "MISSED" }')"
    rm -rf "$work/served/$name" "$work/install-data" "$work/curl-out"
  done
}

# Many small files behind a slow link: a proxy in front of nginx holds every request for latency_ms, as a
# distant server's round trip would. Against one curl process fetching them one after another, and curl
# fetching up to eight at once.
run_latency() {
  local name=latency bytes=$((latency_files * latency_file_bytes))
  echo "latency: writing $latency_files files of $((latency_file_bytes / 1024)) KiB ..." >&2
  python3 "$here/delay_proxy.py" "$port" "$latency_ms" >"$work/proxy.port" &
  proxy_pid=$!
  for _ in $(seq 50); do
    [ -s "$work/proxy.port" ] && break
    sleep 0.1
  done
  local proxied=http://127.0.0.1:$(head -n 1 "$work/proxy.port")
  python3 "$here/make_release.py" --count "$latency_files" --size "$latency_file_bytes" \
    --files-dir "$work/served/$name/files" --manifest "$work/served/$name/client/manifest" \
    --url-base "$proxied/$name/files"
  write_curl_config "$work/served/$name/client/manifest" "$work/curl-out" >"$work/curl.config"
  settle

  latency_quillmere() {
    rm -rf "$work/install-data"
    settle
    XDG_DATA_HOME=$work/install-data measure "$1" "$patch_cli" install --base-url "$proxied/$name"
  }
  latency_curl_one_at_a_time() {
    rm -rf "$work/curl-out"
    settle
    measure "$1" curl --config "$work/curl.config"
  }
  latency_curl_parallel() {
    rm -rf "$work/curl-out"
    settle
    measure "$1" curl --parallel --parallel-max 8 --config "$work/curl.config"
    [ "$(find "$work/curl-out" -type f | wc -l)" -eq "$latency_files" ] ||
      { echo "run.sh: curl did not fetch all $latency_files files" >&2; exit 1; }
  }
  # One file at a time costs about two minutes a run: no warm-up for it, and fewer rounds.
  echo "latency: $LATENCY_REPEAT rounds of about 2 minutes ..." >&2
  latency_quillmere warmup
  latency_curl_parallel warmup
  local round
  for ((round = 0; round < LATENCY_REPEAT; round++)); do
    latency_curl_one_at_a_time latency_curl_one_at_a_time
    latency_quillmere latency_quillmere
    latency_curl_parallel latency_curl_parallel
  done
  local label="$latency_files x $((latency_file_bytes / 1024)) KiB, +${latency_ms} ms" r
  r=$(ratio latency_curl_one_at_a_time latency_quillmere)
  row "$label" "$(timing latency_quillmere "$bytes")" \
    "curl, one at a time: $(timing latency_curl_one_at_a_time "$bytes")" "$r" ">= 6x" "$(verdict "$r" ">=" 6)"
  r=$(ratio latency_quillmere latency_curl_parallel)
  row "" "" "curl --parallel-max 8: $(timing latency_curl_parallel "$bytes")" "$r" "<= 1.2x" \
    "$(verdict "$r" "<=" 1.2)"
  stop "$proxy_pid"
  proxy_pid=
  rm -rf "$work/served/$name" "$work/install-data" "$work/curl-out"
}

# One large file, the installation killed when about 60 % of it is on disk, then run again: the second run
# should fetch only what was missing. nginx's log gives the bytes each request's body carried.
run_resume() {
  local name=resume round
  echo "resume: writing a $((resume_bytes / MIB)) MiB file ..." >&2
  python3 "$here/make_release.py" --count 1 --size "$resume_bytes" --files-dir "$work/served/$name/files" \
    --manifest "$work/served/$name/client/manifest" --url-base "$origin/$name/files"
  local part=$work/install-data/com.quillmere.launcher/client/d000/f00000.bin.part
  : >"$work/results/resume"
  : >"$work/results/resume_ratio"
  echo "resume: $REPEAT rounds ..." >&2
  for ((round = 0; round < REPEAT; round++)); do
    rm -rf "$work/install-data"
    settle
    XDG_DATA_HOME=$work/install-data "$patch_cli" install --base-url "$origin/$name" >/dev/null 2>&1 &
    local installer=$! on_disk=0
    while kill -0 "$installer" 2>/dev/null; do
      on_disk=$(stat -c %s "$part" 2>/dev/null || echo 0)
      ((on_disk * 10 >= resume_bytes * 6)) && break
      sleep 0.01
    done
    kill -9 "$installer" 2>/dev/null || true
    wait "$installer" 2>/dev/null || true
    on_disk=$(stat -c %s "$part")
    local logged
    logged=$(wc -l <"$work/nginx/access.log")
    XDG_DATA_HOME=$work/install-data measure resume_second_run "$patch_cli" install --base-url "$origin/$name"
    local fetched
    fetched=$(tail -n +"$((logged + 1))" "$work/nginx/access.log" | awk '$1 ~ /\/files\// { s += $3 } END { print s + 0 }')
    echo "$on_disk $fetched" >>"$work/results/resume"
    awk -v d="$on_disk" -v f="$fetched" -v t="$resume_bytes" 'BEGIN { printf "%.4f\n", f / (t - d) }' \
      >>"$work/results/resume_ratio"
  done
  local r
  r=$(printf '%.3fx' "$(median resume_ratio 1)")
  row "resume 1 GiB killed at ~60 %" \
    "on disk: $(awk -v t="$resume_bytes" '{ printf "%s%.0f%%", (NR > 1 ? " " : ""), 100 * $1 / t }' "$work/results/resume")" \
    "fetched / missing: $(awk -v t="$resume_bytes" '{ printf "%s%.3f", (NR > 1 ? " " : ""), $2 / (t - $1) }' "$work/results/resume")" \
    "$r" "<= 1.1x" "$(verdict "$r" "<=" 1.1)"
  rm -rf "$work/served/$name" "$work/install-data"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for section in "${sections[@]}"; do "run_$section"; done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "$(date -u +%Y-%m-%d), $(nproc) cores, median of $REPEAT timed runs after one warm-up run of each side;"
echo "load average before: $load_before, after: $load_after"
printf '%s\n' "${table[@]}"
