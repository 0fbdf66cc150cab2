#!/usr/bin/env bash
# Sets everything up and runs the whole test suite twice: a normal build and
# one with AddressSanitizer and UndefinedBehaviorSanitizer; then the
# cross-thread tests under ThreadSanitizer. An optimised build of the
# programs is compiled as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The event-log tests want a journal. Where none runs (containers, CI) and we
# are root, start one for the duration of the run.
journald_pid=""
cleanup() {
  if [ -n "$journald_pid" ]; then
    kill "$journald_pid" 2>/dev/null || true
    wait "$journald_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
if ! systemd-cat -t quorvel-probe true 2>/dev/null && [ "$(id -u)" -eq 0 ] && [ -x /lib/systemd/systemd-journald ]; then
  mkdir -p /run/systemd/journal
  /lib/systemd/systemd-journald >/dev/null 2>&1 &
  journald_pid=$!
  for _ in $(seq 50); do systemd-cat -t quorvel-probe true 2>/dev/null && break; sleep 0.1; done
fi

# Layout is decided by .clang-format; a file that differs fails the run.
echo "=== format check ==="
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "=== normal build ==="
scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs")

# Packagers build optimised; the programs must still compile there, where
# the compiler sees deeper and warns differently.
echo "=== optimised build, programs only ==="
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DQVC_BUILD_TESTS=OFF

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
scripts/build.sh build-asan -DQVC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/../tests/lsan-system.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs")

# The tests where two threads meet: a stop from the interface thread while
# the worker reads the encoder, the batch runner with its slots, the list
# driven from a worker, and the converter's window with its batch and panel
# threads. Qt itself is not built
# for ThreadSanitizer; the window tests carry suppressions for Qt's own
# internal threads, the others none. The real programs on a desktop are left
# to the other builds: under ThreadSanitizer they would run uninstrumented Qt
# without those suppressions.
echo "=== ThreadSanitizer build, cross-thread tests ==="
scripts/build.sh build-tsan -DQVC_TSAN=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j "$jobs" -R 'Stop|XListCtrlThread|BatchRunner' -E 'ConverterWindow|BatchWindow|RealProgram')
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../tests/tsan-qt.supp" \
  ctest --output-on-failure -j "$jobs" -R 'ConverterWindow|BatchWindow')
