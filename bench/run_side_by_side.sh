#!/usr/bin/env bash
# Two builds of the program measured side by side, their runs interleaved so
# that both see the same machine load:
#   the sentence path   sentence_bench bare and shown on the receiver
#                       captures repeated (lines a second, higher is better)
#   monitoring          app_bench monitor: CPU share while a 10 Hz multi-GNSS
#                       simulator at 115200 baud is monitored (lower is better)
# Each figure is the median of RUNS runs (default 5); the ratio is AFTER over
# BEFORE. Both build directories must hold bench/sentence_bench and
# bench/app_bench (cmake --build DIR --target sentence_bench app_bench); the
# simulator is SIM (default AFTER's starvane-sim).
#
#   bench/run_side_by_side.sh BEFORE_BUILD AFTER_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 BEFORE_BUILD AFTER_BUILD" >&2; exit 2; }
BEFORE=$1 AFTER=$2
RUNS=${RUNS:-5}
COPIES=${COPIES:-8}
MONITOR_SECONDS=${MONITOR_SECONDS:-20}
for d in "$BEFORE" "$AFTER"; do
  for b in bench/sentence_bench bench/app_bench; do
    [ -x "$d/$b" ] || { echo "$0: no $d/$b" >&2; exit 2; }
  done
done
SIM=${SIM:-$AFTER/starvane-sim}
[ -x "$SIM" ] || { echo "$0: no simulator $SIM" >&2; exit 2; }

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
median() { sort -g | awk '{v[NR]=$1} END {if (!NR) print "n/a"; else print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
field() { sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

cat tests/data/captures/*.nmea >"$work/once.nmea"
for _ in $(seq "$COPIES"); do cat "$work/once.nmea"; done >"$work/all.nmea"
echo "input: $COPIES copies of the captures, $(grep -c '' "$work/all.nmea") lines; $RUNS runs each, interleaved"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

for mode in bare shown; do
  for _ in $(seq "$RUNS"); do
    for side in BEFORE AFTER; do
      dir=${!side}
      echo "$side $("$dir/bench/sentence_bench" "$mode" "$work/all.nmea" 2>/dev/null)"
    done
  done >"$work/sentence-$mode.txt"
  b=$(grep '^BEFORE' "$work/sentence-$mode.txt" | field lines_per_s | median)
  a=$(grep '^AFTER' "$work/sentence-$mode.txt" | field lines_per_s | median)
  printf 'sentence path (%s): before %.0f, after %.0f lines/s, after/before %s\n' "$mode" "$b" "$a" "$(ratio "$a" "$b")"
done

mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR=$work/run "$SIM" --style gnss --rate 10 --baud 115200 --start hot \
  --stationary --name "Bench GNSS" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/run/starvane/ports/Bench GNSS" ] && break; sleep 0.1; done
for _ in $(seq "$RUNS"); do
  for side in BEFORE AFTER; do
    dir=${!side}
    echo "$side $(XDG_RUNTIME_DIR=$work/run "$dir/bench/app_bench" monitor "Bench GNSS" "$MONITOR_SECONDS" 2>/dev/null)"
  done
done >"$work/monitor.txt"
b=$(grep '^BEFORE' "$work/monitor.txt" | field cpu_share_pct | median)
a=$(grep '^AFTER' "$work/monitor.txt" | field cpu_share_pct | median)
printf 'monitoring: before %s %%, after %s %% of one core, after/before %s\n' "$b" "$a" "$(ratio "$a" "$b")"
echo "single runs, before: $(grep '^BEFORE' "$work/monitor.txt" | field cpu_share_pct | sort -g | paste -sd' ')"
echo "single runs, after:  $(grep '^AFTER' "$work/monitor.txt" | field cpu_share_pct | sort -g | paste -sd' ')"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
