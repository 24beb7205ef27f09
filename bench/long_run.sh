#!/usr/bin/env bash
# A long run with every window open (not in CI, not in run_all.sh):
#
#   A: DAYS simulated days (7 by default) of a multi-GNSS receiver at 10 Hz
#      with faults (1 % bad checksums, 0.5 % garbled lines), replayed at
#      Fastest on the main link;
#   B: the same days at 1 Hz (same seed, 2 m east, 3 dB louder), replayed at
#      Fastest on the Compare window's link;
#   with the Signals, Accuracy and Compare windows open (app_bench longrun,
#   the program's own windows and loop on Qt's offscreen platform).
#
# Prints the resident memory at the end of A's first day and at the end, the
# growth between them (at most 20 MB is the target), the time, the figures'
# point count, and how long a message posted to the main window every
# 100 ms waited (the operator's input takes that path; 200 ms is the
# target; beside it the same probe for the 20 s before the replays, the
# windows open and nothing replayed, as the peer on the machine as loaded),
# as a Markdown section for bench/RESULTS.md; the per-day memory
# goes to standard error. A week at 10 Hz is about 3 GB of log and 44
# million lines: it needs about 3.5 GB of free space in WORK (default: a
# temporary folder) and, on two shared cores, an hour or more.
#
#   DAYS=1 bash bench/long_run.sh          # a day, for a first look
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DAYS=${DAYS:-7}
KEEP=${KEEP:-0}
cmake --build "$BUILD_DIR" --target app_bench starvane-sim -j2 >/dev/null
APP=$BUILD_DIR/bench/app_bench
SIM=$BUILD_DIR/starvane-sim
work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
cleanup() { if [ "$KEEP" != 1 ]; then rm -f "$work/a.pgl" "$work/b.pgl"; fi; }
trap cleanup EXIT
log() { echo "== $*" >&2; }
field() { sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p"; }

seconds=$((DAYS * 86400))
sim=("$SIM" --style gnss --start hot --stationary --seed 5 --start-time 2024-05-01T00:00:00Z
  --no-pace --stdout --duration "$seconds")
if [ ! -s "$work/a.pgl" ]; then
  log "writing A: $DAYS day(s) at 10 Hz with faults"
  "${sim[@]}" --rate 10 --fault checksum:0.01 --fault garble:0.005 >"$work/a.pgl" 2>/dev/null
fi
if [ ! -s "$work/b.pgl" ]; then
  log "writing B: the same at 1 Hz, 2 m east, 3 dB louder"
  "${sim[@]}" --rate 1 --offset 2,0,0 --cn0-offset 3 >"$work/b.pgl" 2>/dev/null
fi
log "A: $(wc -l <"$work/a.pgl") lines, $(du -h "$work/a.pgl" | cut -f1); B: $(wc -l <"$work/b.pgl") lines"

log "replaying both at Fastest with the Signals, Accuracy and Compare windows open"
"$APP" longrun "$work/a.pgl" "$work/b.pgl" >"$work/longrun.txt"
r=$(cat "$work/longrun.txt")
kb_to_mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "### A long run with every window open ($(date -u +%Y-%m-%d), bench/long_run.sh, DAYS=$DAYS)"
echo
echo "A: $DAYS simulated day(s) of multi-GNSS at 10 Hz with faults, $(echo "$r" | field lines) lines;"
echo "B: the same at 1 Hz, $(echo "$r" | field lines_b) lines; both replayed at Fastest, the"
echo "Signals, Accuracy and Compare windows open ($(nproc) cores, shared)."
echo
echo "| measure | value | target |"
echo "|---|---|---|"
echo "| resident memory at the end of the first day | $(kb_to_mb "$(echo "$r" | field rss_day1_kb)") MB | |"
echo "| resident memory at the end | $(kb_to_mb "$(echo "$r" | field rss_end_kb)") MB | |"
echo "| growth after the first day | $(kb_to_mb "$(echo "$r" | field growth_after_day1_kb)") MB | <= 20 MB |"
echo "| time (first day) | $(echo "$r" | field seconds) s ($(echo "$r" | field day1_seconds) s) | |"
echo "| fixes in the figures (kept one by one) | $(echo "$r" | field fixes) ($(echo "$r" | field fixes_kept)) | |"
echo "| pairs compared | $(echo "$r" | field pairs) | |"
echo "| wait of a posted message, median / 99th percentile / longest ($(echo "$r" | field probes) probes) | $(echo "$r" | field wait_p50_ms) / $(echo "$r" | field wait_p99_ms) / $(echo "$r" | field wait_max_ms) ms | <= 200 ms |"
echo "| the same, the 20 s before the replays (peer: the windows open, nothing replayed, the machine as loaded) | $(echo "$r" | field idle_wait_p50_ms) / $(echo "$r" | field idle_wait_p99_ms) / $(echo "$r" | field idle_wait_max_ms) ms | |"
echo
echo "Load average when it ended: $(cut -d' ' -f1-3 /proc/loadavg)."
