#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time on a copy of
# its seed corpus.
#   bash fuzz/run.sh            # 5 seconds a target (what the test command runs)
#   bash fuzz/run.sh 600        # a longer run: 10 minutes a target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTROVA_BUILD_FUZZ=ON -DKESTROVA_BUILD_TESTS=OFF >/dev/null
targets=(fuzz_line_list fuzz_remark fuzz_escaping fuzz_ini fuzz_csv fuzz_zip fuzz_feed_names fuzz_txtdat fuzz_scheme_path)
cmake --build build/fuzz -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  work="build/fuzz/corpus/$name"
  mkdir -p "$work"
  cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  echo "== $target (${seconds}s)"
  build/fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="build/fuzz/$name-" "$work" 2>&1 | grep -E '^(#[0-9]+.*DONE|Done|==|SUMMARY|INFO: fuzzed)' || true
  # libFuzzer exits non-zero on a finding; grep above hides it, so check again.
  if compgen -G "build/fuzz/$name-*" >/dev/null; then
    echo "Finding in $target: see build/fuzz/$name-*" >&2
    exit 1
  fi
done
