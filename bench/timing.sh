# Timing helpers shared by the benchmark scripts, sourced after they set $work (with a results/ folder in it).

# measure LABEL COMMAND...: runs the command once and appends "wall_seconds cpu_seconds max_rss_kib" to the
# results of LABEL. Its output is kept in $work/last.out for the caller to check.
measure() {
  local label=$1 start end user system rss
  shift
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f "%U %S %M" -o "$work/time.out" "$@" >"$work/last.out" 2>"$work/last.err"; then
    echo "$(basename "$0"): failed: $*" >&2
    cat "$work/last.out" "$work/last.err" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  read -r user system rss <"$work/time.out"
  awk -v s="$start" -v e="$end" -v u="$user" -v y="$system" -v r="$rss" \
    'BEGIN { printf "%.4f %.2f %d\n", e - s, u + y, r }' >>"$work/results/$label"
}

# median LABEL FIELD: the median of one field (1 wall, 2 cpu, 3 rss) over the timed runs of LABEL.
median() {
  cut -d' ' -f"$2" "$work/results/$1" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# write_curl_config MANIFEST OUTPUT: a curl config that fetches every file of the manifest to its
# path under the directory OUTPUT, or all of them to OUTPUT itself when that is /dev/null.
write_curl_config() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
manifest, output = sys.argv[1], sys.argv[2]
print("silent\nshow-error\nfail\ncreate-dirs")
for entry in json.load(open(manifest))["files"]:
    target = output if output == "/dev/null" else f"{output}/{entry['path']}"
    print(f'url = "{entry["url"]}"\noutput = "{target}"')
EOF
}
