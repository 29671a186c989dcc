#!/usr/bin/env bash
# Sets the machine up, then builds and runs the whole test suite: the unit
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# concurrency tests under ThreadSanitizer, every fuzz target for a few
# seconds, the desktop program's tests in real windows on a virtual display
# (once as built for release, once under AddressSanitizer and
# UndefinedBehaviorSanitizer), and the Debian package: built, checked,
# installed, used as an ordinary user and purged. Any sanitizer report, fuzzer finding or lintian
# error fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)

# A fixed environment, so no test depends on the machine's settings.
export LC_ALL=C.UTF-8 TZ=UTC
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The user's own settings and cities stay out of the tests.
user_dirs=$(mktemp -d /tmp/kestrova-test-user.XXXXXX)
trap 'rm -rf "$user_dirs"' EXIT
export XDG_CONFIG_HOME="$user_dirs/config" XDG_DATA_HOME="$user_dirs/data"

echo "== Sample database"
python3 data/sample/check_sample.py data/sample/Kestrova.sql

echo "== Unit tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=address,undefined -DKESTROVA_BUILD_GUI=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan -L unit --output-on-failure -j"$jobs"

echo "== Concurrency tests (ThreadSanitizer)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=thread -DKESTROVA_BUILD_GUI=OFF >/dev/null
cmake --build build/tsan -j"$jobs" --target concurrency_tests
# ThreadSanitizer's shadow memory cannot cope with the widest address-space
# randomisation; run without it (setarch -R) where the kernel uses it.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -L concurrency --output-on-failure

echo "== Fuzz targets (libFuzzer, a few seconds each)"
bash fuzz/run.sh 5

echo "== Desktop program (real windows under Xvfb)"
cmake -S . -B build/gui -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/gui -j"$jobs" --target Kestrova gui_tests bridge_tests update_window_tests user_window_tests \
  trip_page_tests page_fallback_tests language_window_tests city_import_window_tests screen_shot
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/gui -L gui --output-on-failure
echo "Screenshots: build/gui/screenshots/"

echo "== Desktop program under AddressSanitizer and UndefinedBehaviorSanitizer"
# The same window tests, built with the sanitizers in a folder of their own.
# Two checks are off for this run, for faults inside system libraries that
# the program cannot mend: strict string checks (libxkbcommon hands strndup
# a key map buffer without an end mark) and the new/delete size check (the
# browser engine frees some of its objects through a base type). Leaks
# inside system libraries are suppressed (tests/gui/lsan.supp).
cmake -S . -B build/gui-asan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=address,undefined >/dev/null
cmake --build build/gui-asan -j"$jobs" --target Kestrova gui_tests bridge_tests update_window_tests user_window_tests \
  trip_page_tests page_fallback_tests language_window_tests city_import_window_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:new_delete_type_mismatch=0 \
LSAN_OPTIONS="suppressions=$PWD/tests/gui/lsan.supp" \
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/gui-asan -L gui --output-on-failure

echo "== Debian package"
bash scripts/package.sh
bash scripts/check-package.sh build/gui/tests/gui/screen_shot
