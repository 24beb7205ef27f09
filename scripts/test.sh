#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build with its tests, the
# Windows build of the same system sources (mingw-w64) with its portable zip,
# checked and run under Wine, the tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the messaging, link and serial tests under
# ThreadSanitizer, and a bounded fuzzing run.
#
#   bash scripts/test.sh                 every stage, in this order
#   bash scripts/test.sh STAGE...        only those: layout linux windows asan tsan fuzz
#
# A stage builds what it needs; windows compares with the linux build, so it
# builds that first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

ALL_STAGES="layout linux windows asan tsan fuzz"
stages=${*:-$ALL_STAGES}
for stage in $stages; do
  case " $ALL_STAGES " in *" $stage "*) ;; *) echo "test.sh: no stage '$stage' (stages: $ALL_STAGES)" >&2; exit 2 ;; esac
done
wanted() { case " $stages " in *" $1 "*) return 0 ;; esac; return 1; }

bash scripts/setup-deps.sh
jobs=$(nproc)

linux_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs"
}

if wanted layout; then
echo "== Layout rules (scripts/check-structure.py) and formatting (.clang-format)"
python3 tests/scripts/check_structure_test.py
python3 scripts/check-structure.py
# Every C++ source as .clang-format writes it (Debian 12's clang-format 14).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
fi

if wanted linux; then
echo "== Linux build and tests"
linux_build
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300
fi

if wanted windows; then
echo "== Windows build (mingw-w64), its portable zip, and the zip under Wine"
[ -x build/starvane-decode ] || linux_build
# The Wine test compares the display panel with starvane-decode of the Linux build.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DSTARVANE_HOST_BUILD="$PWD/build" >/dev/null
cmake --build build-win -j"$jobs"
ls -l build-win/starvane.exe build-win/starvane-*-win64.zip
ctest --test-dir build-win --output-on-failure --timeout 600
fi

if wanted asan; then
echo "== Tests under ASan + UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSTARVANE_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600
fi

if wanted tsan; then
echo "== Messaging, link and serial tests under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARVANE_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target platform_core_tests link_tests platform_kernel_tests
# TSan's runtime needs the address layout it knows; a kernel with more mmap
# randomisation (vm.mmap_rnd_bits above 28) makes it stop at start with
# "unexpected memory mapping". setarch -R runs the tests without address
# randomisation, whatever the machine's setting (where a container forbids
# that, the tests run as they are, which suits the usual setting).
tsan_prefix=()
if setarch "$(uname -m)" -R true 2>/dev/null; then tsan_prefix=(setarch "$(uname -m)" -R); fi
# Each run is bounded, so that a test that hangs fails the stage instead of
# the whole run's time.
tsan_run() {
  TSAN_OPTIONS="suppressions=$PWD/tests/support/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
  QT_QPA_PLATFORM=offscreen timeout 900 "${tsan_prefix[@]}" "build-tsan/tests/$1" --gtest_filter="$2"
}
# The send-stream test counts how many sends pass in a fixed time, which the
# instrumented build is too slow for; the link tests below stream sends too.
tsan_run platform_core_tests 'Messaging.*:ThreadSafety.*:-Messaging.SendStreamIsServedInOrderWithoutStarvingTheLoop'
tsan_run link_tests 'LinkTest.*:ReplayTest.*:NetworkLinkTest.*'
tsan_run platform_kernel_tests 'SerialPortTest.*:SerialOnFile.*:SocketsTest.*'
fi

if wanted fuzz && [ -x scripts/fuzz.sh ]; then
  echo "== Fuzzing (bounded)"
  bash scripts/fuzz.sh 120
fi
echo "Test stages passed: $stages"
