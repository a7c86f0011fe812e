# Timing helpers shared by the benchmark scripts, sourced after they set $work (with a results/ folder in it).

# measure LABEL COMMAND...: runs the command once and appends "wall_seconds cpu_seconds max_rss_kib
# kernel_cpu_seconds" to the results of LABEL. Its output is kept in $work/last.out for the caller to check.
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
    'BEGIN { printf "%.4f %.2f %d %.2f\n", e - s, u + y, r, y }' >>"$work/results/$label"
}

# median LABEL FIELD: the median of one field (1 wall, 2 cpu, 3 rss, 4 kernel cpu) over the timed runs of LABEL.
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

# Debian's nginx, which no one here wrote, serving $work/served as a static host would: ranges, files by sendfile
# from the page cache, one worker (two cores: the client takes the other), connections kept alive for any number
# of requests, and each request's URI, status, body bytes and Range logged to $work/nginx/access.log (USR1 to
# nginx reopens it). start_nginx FIRST_PORT
# listens on the first free port of the hundred from FIRST_PORT and sets $origin; stop_nginx ends it (nothing
# when none runs), for the caller's exit trap.
nginx_pid=
start_nginx() {
  local first=$1 port
  mkdir -p "$work/nginx"
  for port in $(seq "$first" $((first + 99))); do
    cat >"$work/nginx/nginx.conf" <<NGINX
user $(id -un) $(id -gn);
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  log_format transfer '\$request_uri \$status \$body_bytes_sent "\$http_range"';
  access_log $work/nginx/access.log transfer;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { }
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  keepalive_timeout 60s;
  server {
    listen 127.0.0.1:$port;
    root $work/served;
    # Names this run's folder, so that the script knows it reached its own server and not another benchmark's.
    location = /.served-for { return 200 "$work"; }
  }
}
NGINX
    nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>>"$work/nginx/start.log" &
    nginx_pid=$!
    for _ in $(seq 30); do
      if [ "$(curl -s "http://127.0.0.1:$port/.served-for")" = "$work" ]; then
        origin=http://127.0.0.1:$port
        return
      fi
      # Gone at once: the port was taken (another server may answer there), so the next one is tried.
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    stop_nginx
  done
  echo "$(basename "$0"): nginx did not start on any port of $first-$((first + 99))" >&2
  cat "$work/nginx/start.log" "$work/nginx/error.log" >&2 || true
  exit 1
}
stop_nginx() {
  [ -n "$nginx_pid" ] || return 0
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
}
