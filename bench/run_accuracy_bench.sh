#!/usr/bin/env bash
# The accuracy observer and window at a day's size (864,000 fixes: 24 hours
# at 10 Hz), next to a peer run at 8,640 fixes (the first 15 minutes): the
# memory the points take, the time to compute the figures and to paint the
# scatter and the time plot, and the CPU share with the Accuracy window open
# while 10 fixes a second keep coming, against the same without the window.
# Prints a Markdown section; RUNS (default 3) runs each, medians reported.
#
#   bench/run_accuracy_bench.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=${1:?build directory}
RUNS=${RUNS:-3}
SECONDS_OPEN=${SECONDS_OPEN:-20}
BENCH=$BUILD_DIR/bench/accuracy_bench

median() { sort -g | awk '{v[NR]=$1} END {if (!NR) print "n/a"; else print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
field() { sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p"; }
runs() { for _ in $(seq "$RUNS"); do "$BENCH" "$@" 2>/dev/null; done; }

day=$(runs paint 864000)
peer=$(runs paint 8640)
open=$(runs monitor 864000 "$SECONDS_OPEN" window)
closed=$(runs monitor 864000 "$SECONDS_OPEN")

echo "| measurement | 864,000 fixes | 8,640 fixes (peer) |"
echo "|---|---|---|"
echo "| bytes the observer holds | $(echo "$day" | field storage_bytes | median) | $(echo "$peer" | field storage_bytes | median) |"
echo "| the same per fix (blocks of 65,536 fixes) | $(echo "$day" | field bytes_per_point | median) | $(echo "$peer" | field bytes_per_point | median) |"
echo "| resident memory growth while storing | $(echo "$day" | field rss_growth_kb | median) kB | $(echo "$peer" | field rss_growth_kb | median) kB |"
echo "| time per line observed (GGA and GST) | $(echo "$day" | field ns_per_line | median) ns | $(echo "$peer" | field ns_per_line | median) ns |"
echo "| computing the figures (with the points for drawing) | $(echo "$day" | field compute_ms | median) ms | $(echo "$peer" | field compute_ms | median) ms |"
echo "| painting the scatter, 760 x 500 | $(echo "$day" | field scatter_ms | median) ms | $(echo "$peer" | field scatter_ms | median) ms |"
echo "| painting e, n, u against time, 760 x 250 | $(echo "$day" | field series_ms | median) ms | $(echo "$peer" | field series_ms | median) ms |"
echo
echo "CPU while 10 fixes a second come in on top of 864,000, ${SECONDS_OPEN} s each:"
echo "$(echo "$open" | field cpu_share_pct | median) % of one core with the Accuracy window open"
echo "(resident $(echo "$open" | field rss_kb | median) kB), $(echo "$closed" | field cpu_share_pct | median) % without it"
echo "(resident $(echo "$closed" | field rss_kb | median) kB)."
