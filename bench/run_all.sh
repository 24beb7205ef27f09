#!/usr/bin/env bash
# Runs every benchmark and writes bench/RESULTS.md: the machine, then the
# median of RUNS runs of each measurement next to its target.
#
#   bench/run_sentence_bench.sh   sentence path lines/s, next to gpsdecode
#   console_bench                 lines/s into the layer's console control
#                                 (platform/bench, a benchmark of the layer)
#   app_bench replay              whole-program replay lines/s; resident memory
#                                 after 10,000 and 1,000,000 handled lines
#   app_bench latency             byte written on a pseudo-terminal -> line
#                                 handled / in the console
#   app_bench monitor             CPU share while a 10 Hz multi-GNSS simulator
#                                 at 115200 baud is monitored
#   app_bench monitor ... accuracy  the same with the Accuracy window open
#   app_bench monitor ... compare   the same with the Compare window reading
#                                 a second such simulator on its own link
#   run_accuracy_bench.sh         the accuracy observer and window at 864,000
#                                 fixes (memory, figures, paint, CPU)
#   app_bench startup, Xvfb       process start -> main window shown
#   monitor_peers.py              CPU share and memory while monitoring on
#                                 Xvfb, beside gpsd + xgps and gpsmon
#
# BUILD_DIR (default build-bench-app) is configured as RelWithDebInfo, the
# build start.sh makes. RUNS defaults to 3, MONITOR_SECONDS to 30.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-bench-app}
RUNS=${RUNS:-3}
MONITOR_SECONDS=${MONITOR_SECONDS:-30}
LOGS=$ROOT/tests/data/captures # the receiver captures kept in the repository
OUT=${OUT:-$ROOT/bench/RESULTS.md}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target app_bench console_bench starvane starvane-sim -j2 >/dev/null
APP=$BUILD_DIR/bench/app_bench
SIM=$BUILD_DIR/starvane-sim

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

median() { sort -g | awk '{v[NR]=$1} END {if (!NR) print "n/a"; else print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
field() { sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p"; } # key=value from a result line
log() { echo "== $*" >&2; }

# ---------------------------------------------------------------- inputs
cat "$LOGS"/*.nmea >"$work/once.nmea"
per_copy=$(grep -c '' "$work/once.nmea")
copies=$(( (1000000 + 20000 + per_copy - 1) / per_copy ))
for _ in $(seq "$copies"); do cat "$work/once.nmea"; done >"$work/replay.pgl"
replay_lines=$(tr -cd '\n' <"$work/replay.pgl" | wc -c)

# ---------------------------------------------------------------- runs
log "whole-program replay, $RUNS x ${REPLAY_LINES:=100000} lines"
for _ in $(seq "$RUNS"); do "$APP" replay "$work/replay.pgl" "$REPLAY_LINES" 2>/dev/null; done >"$work/replay.txt"
replay_lps=$(field lines_per_s <"$work/replay.txt" | median)
log "resident memory, $RUNS x 1,000,000 lines"
# The growth is taken per run and its median reported: a run's reading at
# 10,000 lines varies by several hundred kilobytes with what happened to be
# painted by then, and a median of the ends would mix runs.
for i in $(seq "$RUNS"); do
  APP_BENCH_RSS_TRACE=1 "$APP" replay "$work/replay.pgl" 1000000 2>"$work/memory-$i.trace" >"$work/memory-$i.txt"
  line=$(cat "$work/memory-$i.txt")
  r10k=$(echo "$line" | field rss_10k_kb); rend=$(echo "$line" | field rss_end_kb)
  r100k=$(sed -n 's/^lines=100000 rss_kb=\([0-9]*\).*/\1/p' "$work/memory-$i.trace")
  echo "$line growth_kb=$(( rend - r10k )) growth_100k_kb=$(( rend - r100k ))"
done >"$work/memory.txt"
cp "$work/memory-1.trace" "$work/memory.trace"
rss10k=$(field rss_10k_kb <"$work/memory.txt" | median)
rss1m=$(field rss_end_kb <"$work/memory.txt" | median)
growth=$(field growth_kb <"$work/memory.txt" | median)
growth100k=$(field growth_100k_kb <"$work/memory.txt" | median)
growth_runs=$(field growth_kb <"$work/memory.txt" | sort -g | paste -sd' ')
trace=$(sed -n 's/^lines=\([0-9]*\)0000 rss_kb=\([0-9]*\)/\1 \2/p' "$work/memory.trace" |
        awk '$1 % 10 == 0 {printf "%s%dk: %.1f", sep, $1 * 10, $2 / 1024; sep = ", "}')
memory_lps=$(field lines_per_s <"$work/memory.txt" | median)

log "latency, $RUNS x 500 lines"
for _ in $(seq "$RUNS"); do "$APP" latency 500 2>/dev/null; done >"$work/latency.txt"
lat_h50=$(field handled_median_ms <"$work/latency.txt" | median)
lat_h99=$(field handled_p99_ms <"$work/latency.txt" | median)
lat_c50=$(field console_median_ms <"$work/latency.txt" | median)
lat_c99=$(field console_p99_ms <"$work/latency.txt" | median)
log "latency after a read time-out, $RUNS x 40 lines 230 ms apart"
for _ in $(seq "$RUNS"); do "$APP" latency 40 230 2>/dev/null; done >"$work/latency-pause.txt"
latp_c50=$(field console_median_ms <"$work/latency-pause.txt" | median)
latp_c99=$(field console_p99_ms <"$work/latency-pause.txt" | median)

log "monitoring a 10 Hz multi-GNSS simulator at 115200 baud, $RUNS x ${MONITOR_SECONDS} s"
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR=$work/run "$SIM" --style gnss --rate 10 --baud 115200 --start hot \
  --stationary --name "Bench GNSS" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/run/starvane/ports/Bench GNSS" ] && break; sleep 0.1; done
for _ in $(seq "$RUNS"); do
  XDG_RUNTIME_DIR=$work/run "$APP" monitor "Bench GNSS" "$MONITOR_SECONDS" 2>/dev/null
done >"$work/monitor.txt"
for _ in $(seq "$RUNS"); do
  XDG_RUNTIME_DIR=$work/run "$APP" monitor "Bench GNSS" "$MONITOR_SECONDS" signals 2>/dev/null
done >"$work/monitor-signals.txt"
for _ in $(seq "$RUNS"); do
  XDG_RUNTIME_DIR=$work/run "$APP" monitor "Bench GNSS" "$MONITOR_SECONDS" accuracy 2>/dev/null
done >"$work/monitor-accuracy.txt"
# Both links open: the Compare window reads a second simulator of the same
# kind beside the main window's.
XDG_RUNTIME_DIR=$work/run "$SIM" --style gnss --rate 10 --baud 115200 --start hot \
  --stationary --name "Second GNSS" >/dev/null 2>&1 &
sim2_pid=$!
for _ in $(seq 50); do [ -e "$work/run/starvane/ports/Second GNSS" ] && break; sleep 0.1; done
for _ in $(seq "$RUNS"); do
  XDG_RUNTIME_DIR=$work/run "$APP" monitor "Bench GNSS" "$MONITOR_SECONDS" compare 2>/dev/null
done >"$work/monitor-compare.txt"
kill "$sim2_pid"; wait "$sim2_pid" 2>/dev/null || true
sim_cpu=$(awk '{print ($14 + $15) / 100}' "/proc/$sim_pid/stat")
sim_age=$(awk -v hz="$(getconf CLK_TCK)" -v up="$(cut -d' ' -f1 /proc/uptime)" '{print up - $22 / hz}' "/proc/$sim_pid/stat")
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
cpu_pct=$(field cpu_share_pct <"$work/monitor.txt" | median)
cpu_runs=$(field cpu_share_pct <"$work/monitor.txt" | sort -g | paste -sd' ')
cpu_signals_pct=$(field cpu_share_pct <"$work/monitor-signals.txt" | median)
cpu_accuracy_pct=$(field cpu_share_pct <"$work/monitor-accuracy.txt" | median)
cpu_compare_pct=$(field cpu_share_pct <"$work/monitor-compare.txt" | median)
mon_lps=$(field lines_per_s <"$work/monitor.txt" | median)
mon_rss=$(field rss_kb <"$work/monitor.txt" | median)
sim_pct=$(awk -v c="$sim_cpu" -v a="$sim_age" 'BEGIN {printf "%.2f", 100 * c / a}')

log "start-up, offscreen harness, $(( RUNS * 3 )) runs"
for _ in $(seq $(( RUNS * 3 ))); do "$APP" startup 2>/dev/null; done >"$work/startup.txt"
start_shown=$(field process_to_shown_ms <"$work/startup.txt" | median)
start_main=$(field process_to_main_ms <"$work/startup.txt" | median)

xvfb_ms=n/a
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  log "start-up, the program under Xvfb, $(( RUNS * 3 )) runs"
  xvfb_ms=$(python3 - "$BUILD_DIR/starvane" $(( RUNS * 3 )) <<'EOF'
import os, subprocess, sys, time
program, runs = sys.argv[1], int(sys.argv[2])
r, w = os.pipe()
x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
                     pass_fds=[w], stderr=subprocess.DEVNULL)
os.close(w)
display = ":" + os.read(r, 16).decode().strip()
env = dict(os.environ, DISPLAY=display)
env.pop("QT_QPA_PLATFORM", None)
times = []
try:
    for _ in range(runs + 1):  # the first run warms the caches
        t0 = time.monotonic()
        p = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while True:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid), "--name",
                                  "^Starvane$"], env=env, capture_output=True, text=True).stdout
            if out.strip():
                break
            if time.monotonic() - t0 > 20:
                raise SystemExit("no window")
        times.append((time.monotonic() - t0) * 1000)
        p.terminate()
        p.wait()
finally:
    x.terminate()
    x.wait()
times = sorted(times[1:])
print(f"{times[len(times) // 2]:.0f}")
EOF
)
fi

peers=
if command -v gpsd >/dev/null && command -v xgps >/dev/null && command -v gpsmon >/dev/null &&
   command -v tmux >/dev/null && command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  log "monitoring beside gpsd + xgps and gpsmon under Xvfb, $RUNS x ${MONITOR_SECONDS} s"
  peers=$(python3 bench/monitor_peers.py "$BUILD_DIR/starvane" "$SIM" --runs "$RUNS" \
            --seconds "$MONITOR_SECONDS" 2>&1 | tee "$work/peers.txt" | grep '^summary' || true)
fi

log "sentence path (bench/run_sentence_bench.sh)"
sentence=$(RUNS=$RUNS bash bench/run_sentence_bench.sh 2>&1 || true)
log "accuracy observer and window at 864,000 fixes, $RUNS runs"
cmake --build "$BUILD_DIR" --target accuracy_bench -j2 >/dev/null
accuracy=$(RUNS=$RUNS bash bench/run_accuracy_bench.sh "$BUILD_DIR" 2>&1 || true)
log "console control (console_bench)"
console=$( { echo "messages only: $("$BUILD_DIR/bench/console_bench" 2>&1 | tail -1)";
             echo "with Qt's events: $("$BUILD_DIR/bench/console_bench" --paint 2>&1 | tail -1)";
             echo "each line painted: $("$BUILD_DIR/bench/console_bench" --each 2>&1 | tail -1)"; } )

# ---------------------------------------------------------------- report
verdict() { awk -v v="$1" -v t="$3" -v op="$2" 'BEGIN { if (v == "n/a") print "?"; else if ((op == ">=" && v + 0 >= t) || (op == "<" && v + 0 < t)) print "met"; else print "MISSED" }'; }
cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
{
  echo "# Benchmark results"
  echo
  echo "Written by \`bench/run_all.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) cores, $cpu_model;"
  echo "build: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD_DIR/CMakeCache.txt"), $(c++ --version | head -1)."
  echo "Each figure is the median of $RUNS runs (start-up: $(( RUNS * 3 )) runs)."
  echo
  echo "| measurement | result | target | |"
  echo "|---|---|---|---|"
  printf '| whole-program replay (reader thread, hand-over, intake, console, paints) | %.0f lines/s | >= 100,000 lines/s | %s |\n' "$replay_lps" "$(verdict "$replay_lps" '>=' 100000)"
  printf '| the same over the 1,000,000-line memory run | %.0f lines/s | | |\n' "$memory_lps"
  printf '| resident memory after 10,000 lines | %.1f MB | < 80 MB | %s |\n' "$(echo "$rss10k / 1024" | bc -l)" "$(verdict "$rss10k" '<' 81920)"
  printf '| resident memory after 1,000,000 lines | %.1f MB | < 80 MB | %s |\n' "$(echo "$rss1m / 1024" | bc -l)" "$(verdict "$rss1m" '<' 81920)"
  printf '| growth from 10,000 to 1,000,000 lines | %d kB | < 1 MB | %s |\n' "$growth" "$(verdict "$growth" '<' 1024)"
  printf '| growth from 100,000 to 1,000,000 lines (caches warm) | %d kB | < 1 MB | %s |\n' "$growth100k" "$(verdict "$growth100k" '<' 1024)"
  printf '| latency, byte written -> line handled, median / p99 | %.3f / %.3f ms | | |\n' "$lat_h50" "$lat_h99"
  printf '| latency, byte written -> line in the console, median / p99 | %.3f / %.3f ms | p99 < 5 ms | %s |\n' "$lat_c50" "$lat_c99" "$(verdict "$lat_c99" '<' 5)"
  printf '| the same, lines 230 ms apart (each after a read that timed out), median / p99 | %.3f / %.3f ms | | |\n' "$latp_c50" "$latp_c99"
  printf '| CPU while monitoring 10 Hz multi-GNSS at 115200 baud (%.0f lines/s) | %.2f %% of one core | < 2 %% | %s |\n' "$mon_lps" "$cpu_pct" "$(verdict "$cpu_pct" '<' 2)"
  printf '| the same with the Signals window open | %.2f %% of one core | | |\n' "$cpu_signals_pct"
  printf '| the same with the Accuracy window open | %.2f %% of one core | | |\n' "$cpu_accuracy_pct"
  printf '| both links open: the same with the Compare window reading a second such simulator | %.2f %% of one core | | |\n' "$cpu_compare_pct"
  printf '| resident memory while monitoring | %.1f MB | < 80 MB | %s |\n' "$(echo "$mon_rss / 1024" | bc -l)" "$(verdict "$mon_rss" '<' 81920)"
  printf '| process start -> main window shown and painted (offscreen) | %.1f ms (%.1f ms before main) | < 300 ms | %s |\n' "$start_shown" "$start_main" "$(verdict "$start_shown" '<' 300)"
  printf '| program start -> window mapped under Xvfb (xdotool polling) | %s ms | < 300 ms | %s |\n' "$xvfb_ms" "$(verdict "$xvfb_ms" '<' 300)"
  if [ -n "$peers" ]; then
    ours=$(echo "$peers" | field ours_cpu_pct)
    printf '| CPU while monitoring under Xvfb, the link opened by clicks | %.2f %% of one core | <= 1 %% | %s |\n' "$ours" "$(verdict "$ours" '<' 1.005)"
    printf '| the same against gpsd + xgps (%.2f %%) | %.2f x | <= 0.25 x | %s |\n' "$(echo "$peers" | field gpsd_xgps_cpu_pct)" "$(echo "$peers" | field ratio_gpsd_xgps)" "$(verdict "$(echo "$peers" | field ratio_gpsd_xgps)" '<' 0.2505)"
    printf '| the same against gpsmon (%.2f %%) | %.2f x | | |\n' "$(echo "$peers" | field gpsmon_cpu_pct)" "$(echo "$peers" | field ratio_gpsmon)"
    printf '| resident memory under Xvfb (gpsd + xgps: %.1f MB, gpsmon: %.1f MB) | %.1f MB | <= 40 MB | %s |\n' "$(echo "$(echo "$peers" | field gpsd_xgps_rss_kb) / 1024" | bc -l)" "$(echo "$(echo "$peers" | field gpsmon_rss_kb) / 1024" | bc -l)" "$(echo "$(echo "$peers" | field ours_rss_kb) / 1024" | bc -l)" "$(verdict "$(echo "$peers" | field ours_rss_kb)" '<' 40961)"
  fi
  echo
  echo "Resident memory along the first 1,000,000-line run, MB by lines handled: $trace."
  echo "Growth from 10,000 to 1,000,000 lines in the single runs, sorted: $growth_runs kB."
  echo
  echo "The simulator itself used $sim_pct % of one core while it was monitored."
  echo
  echo "Where targets are missed, bench/README.md says why."
  echo
  echo "How each is measured:"
  echo
  echo "- Replay: \`app_bench replay\` creates and shows the main window on Qt's offscreen"
  echo "  platform as the process entry does, answers the open-file dialog with a"
  echo "  $replay_lines-line file (the receiver captures of tests/data/captures, repeated), opens it with"
  echo "  OpenLink and runs the program's message loop until the reader has delivered"
  echo "  $REPLAY_LINES lines (memory: 1,000,000 lines). Nothing is skipped. Resident memory (VmRSS)"
  echo "  is read at the 10,000th line and at the end."
  echo "- Latency: \`app_bench latency\` registers a pseudo-terminal as a virtual port,"
  echo "  opens it at 115200 baud and writes one numbered sentence every 20 ms on the"
  echo "  master side; a pseudo-terminal carries it at once, so there is no transmission"
  echo "  time to subtract. \"Handled\" is when the main window has processed the line"
  echo "  (WMU_SENTENCE returned); \"in the console\" is when the console's document holds it."
  echo "  Lines 230 ms apart arrive after the reader's read has waited 100 ms twice without"
  echo "  a byte, as after the pause between a 1 Hz receiver's bursts (40 lines a run)."
  echo "- CPU: \`app_bench monitor\` opens the running simulator's port, lets 3 s pass,"
  echo "  then measures its own user + system time over $MONITOR_SECONDS s (getrusage), the"
  echo "  window shown on the offscreen platform (paints included, no X server). The"
  echo "  simulated receiver stands still (--stationary), as on a bench. The single"
  echo "  runs, sorted: $cpu_runs % (this virtual machine's cost"
  echo "  of a thread wake-up varies from run to run)."
  if [ -n "$peers" ]; then
    echo "- Beside the peers: \`bench/monitor_peers.py\` starts the program on Xvfb and"
    echo "  opens its link as a user does (port, 115200 baud, Start GPS, by xdotool); gpsd"
    echo "  (-N -n -S on a port of its own) with xgps on the same Xvfb; gpsmon in a detached"
    echo "  tmux session; each on its own simulator (--style gnss --rate 10 --baud 115200"
    echo "  --stationary --start hot, the same seed and start time). After 5 s, each process"
    echo "  tree's utime + stime over $MONITOR_SECONDS s (/proc/PID/stat; gpsd and xgps summed),"
    echo "  VmRSS at the end; everything started afresh for each run. Ours, sorted:"
    echo "  $(echo "$peers" | field ours_cpu_runs | tr ',' ' ') %."
  fi
  echo "- Start-up: \`app_bench startup\` measures from the process's start time"
  echo "  (/proc/self/stat, 10 ms resolution) to the main window created, shown and"
  echo "  painted; the Xvfb figure starts the real program and polls xdotool for its window."
  echo
  echo "## Accuracy at 864,000 fixes (bench/run_accuracy_bench.sh)"
  echo
  echo "$accuracy"
  echo
  echo "## Sentence path (bench/run_sentence_bench.sh)"
  echo
  echo '```'
  echo "$sentence"
  echo '```'
  echo
  echo "## Console control (console_bench)"
  echo
  echo '```'
  echo "$console"
  echo '```'
} >"$OUT"
cat "$OUT"
