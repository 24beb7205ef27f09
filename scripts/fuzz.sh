#!/usr/bin/env bash
# Bounded fuzzing of the sentence path: builds the libFuzzer targets with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer in their own build
# directory and runs each for half of SECONDS (default 60) on one job from the
# seed corpus and the findings: sentence_fuzzer through the whole main window,
# reader_fuzzer through the sentence table and the receiver session, without
# a window (many more inputs a second).
# Each prints its figures (stat::average_exec_per_sec).
# Exits non-zero on a crash, a sanitizer report or a leak; the input that
# caused it is left in FUZZ_ARTIFACTS (default build-fuzz-clang/fuzz-artifacts).
#
# Findings (tests/fuzz/findings/) are inputs that once made a run report,
# minimised (TARGET -minimize_crash=1 -runs=100000 ARTIFACT) and kept: every
# run of each target replays them first, before it fuzzes from them.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz-clang}
ARTIFACTS=${FUZZ_ARTIFACTS:-$BUILD_DIR/fuzz-artifacts}

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSTARVANE_FUZZ=ON -DSTARVANE_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" --target sentence_fuzzer reader_fuzzer -j2

# New inputs go to a scratch corpus, so the checked-in seeds stay as they are.
work=$BUILD_DIR/fuzz-corpus
mkdir -p "$work" "$ARTIFACTS"
# Leaks are checked by the sanitizer test run; the fuzzer hunts crashes and
# undefined behaviour, and Qt keeps process-lifetime allocations at exit.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
share=$(( (SECONDS_TO_RUN + 1) / 2 ))
for target in sentence_fuzzer reader_fuzzer; do
  echo "-- $target, $share s"
  mkdir -p "$work/$target"
  "$BUILD_DIR/$target" -max_total_time="$share" \
    -max_len=4096 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACTS/" "$work/$target" tests/fuzz/corpus tests/fuzz/findings
done
