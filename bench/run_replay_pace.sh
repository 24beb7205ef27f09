#!/usr/bin/env bash
# Replay pacing, measured against its peers in the same minutes:
#
#   CPU share of a paced x1 replay of samples/multi-gnss.pgl (1 Hz multi-GNSS,
#   about 17 lines a second) against monitoring the simulator sending the
#   same kind of stream at the same rate (app_bench paced / monitor, each
#   MONITOR_SECONDS long, interleaved);
#   Fastest replay throughput (app_bench replay of the samples repeated to
#   REPLAY_LINES lines) against PEER_APP, an app_bench built from an older
#   tree (optional; the run is interleaved with it when given).
#
# Prints a Markdown section for bench/RESULTS.md. BUILD_DIR (default build)
# is a RelWithDebInfo build; RUNS defaults to 3.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-3}
MONITOR_SECONDS=${MONITOR_SECONDS:-30}
REPLAY_LINES=${REPLAY_LINES:-100000}
PEER_APP=${PEER_APP:-}
cmake --build "$BUILD_DIR" --target app_bench starvane-sim -j2 >/dev/null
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
field() { sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p"; }
log() { echo "== $*" >&2; }

mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR=$work/run "$SIM" --style gnss --rate 1 --baud 115200 --start hot \
  --stationary --name "Bench GNSS" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/run/starvane/ports/Bench GNSS" ] && break; sleep 0.1; done
log "paced x1 replay and monitoring at 1 Hz, $RUNS x 2 x ${MONITOR_SECONDS} s"
for _ in $(seq "$RUNS"); do
  XDG_RUNTIME_DIR=$work/run "$APP" paced samples/multi-gnss.pgl "$MONITOR_SECONDS" 2>/dev/null >>"$work/paced.txt"
  XDG_RUNTIME_DIR=$work/run "$APP" monitor "Bench GNSS" "$MONITOR_SECONDS" 2>/dev/null >>"$work/monitor.txt"
done
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=

for _ in $(seq $((REPLAY_LINES / 2000 + 1))); do cat samples/*.pgl; done >"$work/replay.pgl"
log "Fastest replay, $RUNS x $REPLAY_LINES lines${PEER_APP:+, interleaved with $PEER_APP}"
for _ in $(seq "$RUNS"); do
  "$APP" replay "$work/replay.pgl" "$REPLAY_LINES" 2>/dev/null >>"$work/replay.txt"
  if [ -n "$PEER_APP" ]; then "$PEER_APP" replay "$work/replay.pgl" "$REPLAY_LINES" 2>/dev/null >>"$work/peer.txt"; fi
done

paced=$(field cpu_share_pct <"$work/paced.txt" | median)
paced_lps=$(field lines_per_s <"$work/paced.txt" | median)
mon=$(field cpu_share_pct <"$work/monitor.txt" | median)
mon_lps=$(field lines_per_s <"$work/monitor.txt" | median)
fast=$(field lines_per_s <"$work/replay.txt" | median)
echo "| measure | this build | peer | ratio |"
echo "|---|---|---|---|"
echo "| CPU share, paced x1 replay of multi-gnss.pgl ($paced_lps lines/s) vs monitoring the simulator at 1 Hz ($mon_lps lines/s) | $paced % | $mon % | $(awk -v a="$paced" -v b="$mon" 'BEGIN {printf "%.2f", a / b}') |"
if [ -n "$PEER_APP" ]; then
  peer=$(field lines_per_s <"$work/peer.txt" | median)
  echo "| Fastest replay throughput, $REPLAY_LINES lines | $fast lines/s | $peer lines/s | $(awk -v a="$fast" -v b="$peer" 'BEGIN {printf "%.2f", a / b}') |"
else
  echo "| Fastest replay throughput, $REPLAY_LINES lines | $fast lines/s | - | - |"
fi
echo
echo "Runs (paced, monitor, Fastest${PEER_APP:+, peer}):"
echo
echo "    paced:   $(field cpu_share_pct <"$work/paced.txt" | paste -sd' ')"
echo "    monitor: $(field cpu_share_pct <"$work/monitor.txt" | paste -sd' ')"
echo "    fastest: $(field lines_per_s <"$work/replay.txt" | paste -sd' ')"
[ -n "$PEER_APP" ] && echo "    peer:    $(field lines_per_s <"$work/peer.txt" | paste -sd' ')"
echo "    load:    $(cut -d' ' -f1-3 /proc/loadavg)"
