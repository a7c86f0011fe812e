#!/usr/bin/env bash
# Measures the launcher window beside a bare WebKitGTK window: the time from starting the program to the
# page's first contentful paint (against the bare window showing the same page and a page of one line),
# the memory of the whole process tree once the page has settled, the page's frame times while the
# launcher installs 1 GiB, and the CPU the launcher takes at rest on the sign-in screen, Home and Play and
# hidden (against the bare window showing the page of one line). Each run gets a virtual display, a
# session bus and an XDG_DATA_HOME of its own. Builds in Release, prints one table and removes what it
# made.
#
#   bench/shell/run.sh [start] [memory] [frames] [idle]   all four when none is named
#
#   SCREENSHOTS=<dir>                keep the last idle run's screenshot of each screen there
#   BEFORE_DIST=<dir>                idle: also walk another page build (e.g. main's ui/dist) through the
#                                    screens, in turn with this one; its screenshots get "-before"
#
#   REPEAT=5                         timed rounds per comparison; the table shows the median
#   BUILD_DIR=<repo>/build-shellbench
#   TMPDIR=/tmp                      where the data goes (about 2 GiB at a time)
set -euo pipefail
export LC_ALL=C

readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly repo=$(cd "$here/../.." && pwd)
readonly build=${BUILD_DIR:-$repo/build-shellbench}
readonly launcher=$build/src/quillmere
readonly paint_probe=$build/bench/shell/quillmere-bench-paint-probe
readonly bare_webview=$build/bench/shell/quillmere-bench-bare-webview
readonly bare_paint_probe=$build/bench/shell/quillmere-bench-bare-paint-probe
readonly bare_one_line=$build/bench/shell/quillmere-bench-bare-one-line
readonly idle_probe=$build/bench/shell/quillmere-bench-idle-probe
readonly idle_probe_before=$build/bench/shell/quillmere-bench-idle-probe-before
readonly close_request=$build/bench/shell/quillmere-bench-close-request
readonly tray_host=$build/bench/shell/quillmere-bench-tray-host
readonly frame_probe=$build/bench/shell/quillmere-bench-frame-probe
readonly file_server=$build/bench/quillmere-bench-server

readonly paint_timeout_seconds=30
readonly settle_seconds=10
readonly measure_seconds=10
readonly memory_samples=5
readonly install_timeout_seconds=600
readonly MIB=1048576
readonly install_files=256
readonly install_file_bytes=$((4 * MIB))

# The part that runs inside one virtual display: `run.sh --in-display WHAT PROGRAM OUTPUT`.
if [ "${1:-}" = --in-display ]; then
  what=$2 program=$3 output=$4
  XDG_DATA_HOME=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-shellbench-data.XXXXXX")
  export XDG_DATA_HOME
  program_pid=
  host_pid=
  cleanup_display() {
    local pid
    for pid in $program_pid $host_pid; do
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
    rm -rf "$XDG_DATA_HOME"
  }
  trap cleanup_display EXIT

  # A desktop session has its accessibility bus running before any program starts; GTK asks for it at
  # start-up, and starting it inside the timed part would be a cost of this test display, not of ours.
  # Without at-spi2-core there is no such bus to start, and GTK gives up on it at once.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 || true

  # wait_for_console TEXT SECONDS: until the page has written TEXT to the console.
  wait_for_console() {
    local deadline=$((SECONDS + $2))
    until grep -q "$1" "$output.console" 2>/dev/null; do
      if ((SECONDS >= deadline)) || ! kill -0 "$program_pid" 2>/dev/null; then
        echo "run.sh: no \"$1\" from $program" >&2
        cat "$output.console" >&2
        exit 1
      fi
      sleep 0.02
    done
  }

  # The program and every process under it, WebKit's web and network processes included.
  process_tree() {
    ps -e -o pid=,ppid= | awk -v root="$program_pid" '
      { parent[$1] = $2; pids[NR] = $1 }
      END {
        for (i = 1; i <= NR; i++) {
          for (p = pids[i]; p != "" && p != 0 && p != 1; p = parent[p]) if (p == root) { print pids[i]; break }
        }
      }'
  }

  # One sample of the tree: "rss_kib pss_kib" summed, then "name:pss_kib" per process.
  memory_sample() {
    local pid rss pss total_rss=0 total_pss=0 each=""
    for pid in $(process_tree); do
      read -r rss pss < <(awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r, p }' "/proc/$pid/smaps_rollup")
      total_rss=$((total_rss + rss))
      total_pss=$((total_pss + pss))
      each+=" $(tr -d ' ' <"/proc/$pid/comm"):$pss"
    done
    echo "$total_rss $total_pss$each"
  }

  if [ "$what" = idle ]; then
    # A desktop's tray, so that closing the launcher's window hides it instead of quitting.
    "$tray_host" host >"$output.host" 2>&1 &
    host_pid=$!
  fi
  started=$EPOCHREALTIME
  "$program" >"$output.console" 2>&1 &
  program_pid=$!
  case $what in
    start)
      wait_for_console "PAINT fcp" "$paint_timeout_seconds"
      # The CPU time the tree had used by then, in clock ticks: unlike the wall time, hardly touched
      # by whatever else the machine runs.
      cpu_ticks=$(for pid in $(process_tree); do cat "/proc/$pid/stat"; done |
        awk '{ sub(/^.*\) /, ""); ticks += $12 + $13 } END { print ticks }')
      awk -v s="$started" -v ticks="$cpu_ticks" '
        / CONSOLE LOG PAINT origin / { origin = $NF }
        / CONSOLE LOG PAINT fcp / { fcp = $NF }
        END { printf "%.1f %.1f %d\n", origin - s * 1000, fcp - s * 1000, ticks * 10 }' "$output.console" >"$output"
      ;;
    memory)
      sleep "$settle_seconds"
      for ((i = 0; i < memory_samples; i++)); do
        memory_sample >>"$output.samples"
        sleep 1
      done
      # The median sample by PSS.
      sort -k2,2n "$output.samples" | sed -n "$(((memory_samples + 1) / 2))p" >"$output"
      ;;
    frames)
      # CPU time so far, in clock ticks, of each process of the tree and of the launcher's event loop
      # thread alone, and the time that thread spent runnable but waiting for a core (in the same
      # 10 ms units), twice a second:
      # "CPU <ms since the Unix epoch> <name>:<ticks> ... event-loop:<ticks> event-loop-waiting:<ticks>".
      # The tree is taken once, when WebKit's web and network processes are there, to keep sampling cheap.
      until (($(process_tree | wc -l) >= 3)) || ! kill -0 "$program_pid" 2>/dev/null; do sleep 0.1; done
      stat_files=("/proc/$program_pid/task/$program_pid/stat")
      for pid in $(process_tree); do stat_files+=("/proc/$pid/stat"); done
      while kill -0 "$program_pid" 2>/dev/null; do
        now=${EPOCHREALTIME/./}
        awk -v now="${now:0:13}" '
          BEGIN { printf "CPU %s", now }
          {
            name = $0; sub(/^[^(]*\(/, "", name); sub(/\).*$/, "", name); gsub(/ /, "", name)
            if (FILENAME ~ /task/) name = "event-loop"
            sub(/^.*\) /, ""); printf " %s:%d", name, $12 + $13
          }
          END { printf " event-loop-waiting:%d\n", waiting / 10000000 }' \
          waiting="$(cut -d' ' -f2 "/proc/$program_pid/task/$program_pid/schedstat")" "${stat_files[@]}" >>"$output.cpu"
        sleep 0.5
      done 2>/dev/null &
      wait_for_console "FRAMES done" "$install_timeout_seconds"
      sleep 1 # for one more sample after the install's end
      { grep -h -o -e "FRAMES .*" -e "^LOOP .*" "$output.console"; cat "$output.cpu"; } >"$output"
      ;;
    idle)
      # "CPU <ms since the Unix epoch> <clock ticks of the whole tree so far>" twice a second. The tree is
      # taken afresh each time: WebKit may start processes as the page moves from screen to screen.
      while kill -0 "$program_pid" 2>/dev/null; do
        now=${EPOCHREALTIME/./}
        ticks=$(for pid in $(process_tree); do cat "/proc/$pid/stat" 2>/dev/null; done |
          awk '{ sub(/^.*\) /, ""); ticks += $12 + $13 } END { print ticks + 0 }')
        echo "CPU ${now:0:13} $ticks"
        sleep 0.5
      done >"$output.cpu" 2>/dev/null &
      sampler_pid=$!
      now=${EPOCHREALTIME/./}
      case $program in
        *bare*)
          # The floor: the same settling and measuring time, from the start.
          echo "IDLE bare ${now:0:13}" >"$output.marks"
          sleep $((settle_seconds + measure_seconds + 1))
          ;;
        *)
          : >"$output.marks"
          for screen in login home play; do
            wait_for_console "IDLE $screen " 90
            sleep $((settle_seconds + measure_seconds + 1))
            # After the measured time, so that taking it costs nothing measured.
            if command -v import >/dev/null; then import -window root "$output.$screen.png" 2>/dev/null || true; fi
          done
          wait_for_console "IDLE hide " 60
          # The toplevel, which has a class; GTK's leader window of the same name has none.
          window=$(xwininfo -root -tree | awk '/"Quillmere": \("/ { print $1; exit }')
          "$close_request" "$window"
          sleep 1
          xwininfo -id "$window" | grep -q "IsUnMapped" || { echo "run.sh: closing did not hide the window" >&2; exit 1; }
          now=${EPOCHREALTIME/./}
          echo "IDLE hidden ${now:0:13}" >>"$output.marks"
          sleep $((settle_seconds + measure_seconds + 1))
          ;;
      esac
      kill "$sampler_pid" 2>/dev/null || true
      wait "$sampler_pid" 2>/dev/null || true
      { grep -h -o "IDLE [a-z]* [0-9]*" "$output.console" "$output.marks"; cat "$output.cpu"; } >"$output"
      ;;
  esac
  exit 0
fi

sections=("$@")
((${#sections[@]})) || sections=(start memory frames idle)
for section in "${sections[@]}"; do
  case $section in
    start | memory | frames | idle) ;;
    *) echo "usage: bench/shell/run.sh [start] [memory] [frames] [idle]" >&2; exit 2 ;;
  esac
done
for tool in cmake python3 xvfb-run dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (see bench/README.md)" >&2; exit 1; }
done
readonly REPEAT=${REPEAT:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-shellbench.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/results" "$work/served"

# The launcher reads its content server's address from the build, and the file server takes whatever
# port is free: so the server starts first and the build is configured with its port. Only the few
# objects that hold the address are rebuilt.
echo "building in Release under $build ..." >&2
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target quillmere-bench-server >/dev/null
# The server stands for a remote machine: niced, it takes only what the launcher's processes leave.
nice -n 19 "$build/bench/quillmere-bench-server" "$work/served" >"$work/server.port" &
server_pid=$!
for _ in $(seq 50); do
  [ -s "$work/server.port" ] && break
  sleep 0.1
done
readonly port=$(head -n 1 "$work/server.port")
[ -n "$port" ] || { echo "run.sh: the file server did not start" >&2; exit 1; }
readonly origin=http://127.0.0.1:$port
readonly before_dist=${BEFORE_DIST:+$(cd "$BEFORE_DIST" && pwd)}
cmake -S "$repo" -B "$build" -DAPI_BASE_URL="$origin" -DQUILLMERE_BENCH_BEFORE_DIST="$before_dist" >/dev/null
cmake --build "$build" -j2 --target quillmere quillmere-bench-paint-probe quillmere-bench-bare-webview \
  quillmere-bench-bare-paint-probe quillmere-bench-bare-one-line quillmere-bench-frame-probe \
  quillmere-bench-idle-probe quillmere-bench-close-request quillmere-bench-tray-host \
  ${before_dist:+quillmere-bench-idle-probe-before} >/dev/null

# in_display WHAT PROGRAM LABEL: one run in a fresh display; its result is added to results/LABEL.
run=0
in_display() {
  run=$((run + 1))
  local output=$work/run-$run
  xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- bash "$0" --in-display "$1" "$2" "$output" \
    >"$output.display" 2>&1 || { echo "run.sh: run $run ($1 $2) failed:" >&2; cat "$output.display" >&2; exit 1; }
  { cat "$output"; echo; } >>"$work/results/$3"
  local shot
  for shot in "$output".*.png; do
    [ -e "$shot" ] && [ -n "${SCREENSHOTS:-}" ] && mkdir -p "$SCREENSHOTS" &&
      cp "$shot" "$SCREENSHOTS/$(basename "${shot#"$output".}" .png)${2##*idle-probe}.png"
  done
  return 0
}

# compare WHAT LABEL=PROGRAM...: one warm-up run of each side, not counted, then REPEAT rounds; each
# round starts with the next side, so that no side always runs right after the same neighbour.
compare() {
  local what=$1 round k side
  shift
  local sides=("$@")
  for side in "${sides[@]}"; do in_display "$what" "${side#*=}" warmup; done
  for ((round = 0; round < REPEAT; round++)); do
    for ((k = 0; k < ${#sides[@]}; k++)); do
      side=${sides[(round + k) % ${#sides[@]}]}
      echo "  $what: round $((round + 1)) of $REPEAT, ${side%%=*}" >&2
      in_display "$what" "${side#*=}" "${side%%=*}"
    done
  done
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for section in "${sections[@]}"; do
  case $section in
    start)
      compare start launcher-start="$paint_probe" bare-start="$bare_paint_probe" one-line-start="$bare_one_line"
      ;;
    idle)
      if [ -n "$before_dist" ]; then
        compare idle launcher-idle="$idle_probe" launcher-idle-before="$idle_probe_before" one-line-idle="$bare_one_line"
      else
        compare idle launcher-idle="$idle_probe" one-line-idle="$bare_one_line"
      fi
      ;;
    memory) compare memory launcher-memory="$launcher" bare-memory="$bare_webview" ;;
    frames)
      echo "writing a release of $install_files x $install_file_bytes bytes ..." >&2
      python3 "$repo/bench/make_release.py" --count "$install_files" --size "$install_file_bytes" \
        --files-dir "$work/served/files" --manifest "$work/served/client/manifest" --url-base "$origin/files"
      sync
      for ((round = 0; round <= REPEAT; round++)); do
        label=launcher-frames
        ((round)) || label=warmup
        echo "  frames: run $round of $REPEAT ($label)" >&2
        in_display frames "$frame_probe" "$label"
        # The installed files stay in no one's way: each run's data directory went with its display.
        sync
      done
      ;;
  esac
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "load average before: $load_before, after: $load_after"
python3 - "$work/results" "$settle_seconds" "$measure_seconds" "${sections[@]}" <<'EOF'
import json
import statistics
import sys
from pathlib import Path

results = Path(sys.argv[1])
settle_seconds = sys.argv[2]
MEASURE = int(sys.argv[3])
sections = sys.argv[4:]


def runs(label):
    """The timed runs of LABEL, one block of lines each."""
    text = (results / label).read_text()
    return [block.splitlines() for block in text.split("\n\n") if block.strip()]


def spread(values, unit, digits=0):
    values = sorted(values)
    return f"{statistics.median(values):.{digits}f} {unit} (runs: {', '.join(f'{v:.{digits}f}' for v in values)})"


def percentile(values, fraction):
    values = sorted(values)
    return values[min(len(values) - 1, int(fraction * len(values)))]


# Goals, here only: start to first paint under 1 s; memory at most 1.2 times the bare window's; during
# the install, no frame gap and no turn of the event loop above LONG_GAP_MS (three frames at 60 Hz),
# unless the idle page in the same run had as long a gap: this machine stalls the page now and then
# by itself.
START_GOAL_MS = 1000
START_GOAL_RATIO = 1.2  # launcher against the bare window showing one line
MEMORY_GOAL_RATIO = 1.2
LONG_GAP_MS = 50
FRAME_GOAL_RATIO = 1.2  # the longest frame during the install against the longest idle one
IDLE_GOAL_SHARES = {"login": 0.10, "home": 0.08, "play": 0.08}  # of one core, the median
IDLE_EVERY_RUN_SHARES = {"login": 0.12}  # of one core, in every run
HIDDEN_GOAL_SHARE = 0.005  # 0 % when rounded to whole percent

if "start" in sections:
    print("\nstart to first contentful paint (ms after exec; navigation start in parentheses)")
    medians = {}
    for label in ("launcher-start", "bare-start", "one-line-start"):
        values = [tuple(map(float, block[0].split())) for block in runs(label)]
        medians[label] = statistics.median(fcp for _, fcp, _ in values)
        print(f"  {label:16} first paint {spread([fcp for _, fcp, _ in values], 'ms')}"
              f"  (navigation start {statistics.median(origin for origin, _, _ in values):.0f} ms)")
        print(f"  {'':16} CPU time of the tree by then {spread([cpu for _, _, cpu in values], 'ms')}")
    verdict = "met" if medians["launcher-start"] < START_GOAL_MS else "MISSED"
    print(f"  goal: launcher < {START_GOAL_MS} ms: {verdict}; launcher - bare = "
          f"{medians['launcher-start'] - medians['bare-start']:.0f} ms")
    ratio = medians["launcher-start"] / medians["one-line-start"]
    verdict = "met" if ratio <= START_GOAL_RATIO else "MISSED"
    print(f"  goal: launcher <= {START_GOAL_RATIO}x the bare window showing one line: {ratio:.2f}x, {verdict}"
          f" (against the bare window showing the same page: {medians['launcher-start'] / medians['bare-start']:.2f}x)")

if "memory" in sections:
    print(f"\nmemory of the process tree, {len(runs('launcher-memory'))} runs, sampled {settle_seconds} to {int(settle_seconds) + 4} s after start")
    medians = {}
    for label in ("launcher-memory", "bare-memory"):
        samples = [block[0].split() for block in runs(label)]
        rss = [int(s[0]) / 1024 for s in samples]
        pss = [int(s[1]) / 1024 for s in samples]
        medians[label] = (statistics.median(rss), statistics.median(pss))
        processes = {}
        for sample in samples:
            for entry in sample[2:]:
                name, kib = entry.rsplit(":", 1)
                processes.setdefault(name, []).append(int(kib) / 1024)
        print(f"  {label:16} RSS {spread(rss, 'MiB', 1)}")
        print(f"  {'':16} PSS {spread(pss, 'MiB', 1)}")
        print(f"  {'':16} PSS by process: "
              + ", ".join(f"{name} {statistics.median(v):.1f} MiB" for name, v in sorted(processes.items())))
    for index, kind in enumerate(("RSS", "PSS")):
        ratio = medians["launcher-memory"][index] / medians["bare-memory"][index]
        verdict = "met" if ratio <= MEMORY_GOAL_RATIO else "MISSED"
        print(f"  goal: launcher {kind} <= {MEMORY_GOAL_RATIO}x bare: {ratio:.3f}x, {verdict}")

if "frames" in sections:
    print("\nframe gaps of the page (requestAnimationFrame) and turns of the launcher's event loop (5 ms timer)")
    rows = {"idle": [], "install": []}
    loop = {"idle": [], "install": []}
    cpu = {"idle": [], "install": []}  # share of one core per process
    for block in runs("launcher-frames"):
        phases = {}
        gaps_ending = []  # (end time in ms since the epoch, gap in ms)
        cpu_samples = []  # (ms since the epoch, {process: clock ticks so far})
        for line in block:
            if line.startswith("FRAMES idle ") or line.startswith("FRAMES install "):
                _, phase, payload = line.split(" ", 2)
                phases[phase] = json.loads(payload)
            elif line.startswith("LOOP "):
                fields = line.split()
                end = float(fields[1])
                for gap in reversed([float(g) for g in fields[2:]]):
                    gaps_ending.append((end, gap))
                    end -= gap
            elif line.startswith("CPU "):
                fields = line.split()
                cpu_samples.append((float(fields[1]), {k: int(v) for k, v in (f.rsplit(":", 1) for f in fields[2:])}))
        if phases["install"]["outcome"] != "resolved":
            sys.exit(f"run.sh: the install failed: {phases['install']['outcome']}")
        for phase, summary in phases.items():
            rows[phase].append(summary)
            # The samples around the phase, or the nearest ones inside it when there is none outside.
            before = max((c for c in cpu_samples if c[0] <= summary["start"]), key=lambda c: c[0],
                         default=min(cpu_samples, key=lambda c: c[0]))
            after = min((c for c in cpu_samples if c[0] >= summary["end"]), key=lambda c: c[0],
                        default=max(cpu_samples, key=lambda c: c[0]))
            seconds = (after[0] - before[0]) / 1000
            cpu[phase].append({name: (after[1][name] - before[1].get(name, 0)) / 100 / seconds for name in after[1]})
            loop[phase].append([gap for end, gap in gaps_ending if summary["start"] <= end - gap and end <= summary["end"]])
    for phase in ("idle", "install"):
        summaries = rows[phase]
        print(f"  {phase:8} page: longest gap {spread([s['max'] for s in summaries], 'ms', 1)}")
        print(f"  {'':8}       99th percentile {spread([s['p99'] for s in summaries], 'ms', 1)},"
              f" median {statistics.median(s['median'] for s in summaries):.1f} ms,"
              f" gaps over {LONG_GAP_MS} ms per run: {[s['longGaps'] for s in summaries]}")
        print(f"  {'':8} loop: longest turn {spread([max(g) for g in loop[phase]], 'ms', 1)},"
              f" 99th percentile {statistics.median(percentile(g, 0.99) for g in loop[phase]):.1f} ms")
        names = sorted({name for run in cpu[phase] for name in run})
        print(f"  {'':8} cpu:  " + ", ".join(
            f"{name} {100 * statistics.median(run.get(name, 0) for run in cpu[phase]):.0f} %" for name in names)
            + " of one core (event-loop-waiting: of the time, runnable but without a core)")
    installs = rows["install"]
    seconds = statistics.median((s["end"] - s["start"]) / 1000 for s in installs)
    mib = installs[0]["bytes"] / 1048576
    print(f"  install: {mib:.0f} MiB in {seconds:.2f} s ({mib / seconds:.0f} MiB/s),"
          f" {statistics.median(s['events'] for s in installs):.0f} progress events")
    caused = sum(install["max"] > max(LONG_GAP_MS, idle["max"]) for idle, install in zip(rows["idle"], installs))
    verdict = "met" if caused == 0 else "MISSED"
    print(f"  goal, page: no gap over {LONG_GAP_MS} ms during the install longer than the idle page's longest"
          f" in the same run: {verdict} (such a gap in {caused} of {len(installs)} runs)")
    ratios = [install["max"] / idle["max"] for idle, install in zip(rows["idle"], installs)]
    ratio = statistics.median(s["max"] for s in installs) / statistics.median(s["max"] for s in rows["idle"])
    verdict = "met" if ratio <= FRAME_GOAL_RATIO else "MISSED"
    print(f"  goal, page: longest frame during the install <= {FRAME_GOAL_RATIO}x the longest idle one:"
          f" {ratio:.2f}x of the medians, {verdict} (per run: {', '.join(f'{r:.2f}' for r in ratios)})")
    caused = sum(max(install) > max(LONG_GAP_MS, max(idle)) for idle, install in zip(loop["idle"], loop["install"]))
    verdict = "met" if caused == 0 else "MISSED"
    print(f"  goal, loop: no turn over {LONG_GAP_MS} ms during the install longer than the idle loop's longest"
          f" in the same run: {verdict} (such a turn in {caused} of {len(installs)} runs)")

if "idle" in sections:
    print(f"\nCPU of the process tree at rest, share of one core over {MEASURE} s after {settle_seconds} s of settling")

    def share(samples, start):
        """CPU share between the samples nearest to START + settling and to the end of the measured time."""
        begin = start + int(settle_seconds) * 1000
        end = begin + MEASURE * 1000
        first = min(samples, key=lambda c: abs(c[0] - begin))
        last = min(samples, key=lambda c: abs(c[0] - end))
        return (last[1] - first[1]) / 100 / ((last[0] - first[0]) / 1000)

    def measured(label):
        shares = {}
        for block in runs(label):
            marks = {}
            samples = []
            for line in block:
                fields = line.split()
                if fields[0] == "IDLE":
                    marks[fields[1]] = int(fields[2])
                elif fields[0] == "CPU":
                    samples.append((int(fields[1]), int(fields[2])))
            for screen, start in marks.items():
                if screen != "hide":
                    shares.setdefault(screen, []).append(share(samples, start))
        return shares

    floor = measured("one-line-idle")["bare"]
    print(f"  {'bare window, one line':24} {spread([100 * v for v in floor], '%', 1)}")
    for label, side in (("launcher-idle-before", "before, "), ("launcher-idle", "")):
        if not (results / label).exists():
            continue
        launcher = measured(label)
        for screen in ("login", "home", "play", "hidden"):
            values = launcher[screen]
            goal = HIDDEN_GOAL_SHARE if screen == "hidden" else IDLE_GOAL_SHARES[screen]
            verdict = "met" if statistics.median(values) <= goal else "MISSED"
            if screen in IDLE_EVERY_RUN_SHARES and max(values) > IDLE_EVERY_RUN_SHARES[screen]:
                verdict += f", but a run above {100 * IDLE_EVERY_RUN_SHARES[screen]:.0f} %"
            print(f"  {side + 'launcher, ' + screen:32} {spread([100 * v for v in values], '%', 1)}"
                  f"  goal <= {100 * goal:.1f} %: {verdict}")
EOF
