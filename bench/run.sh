#!/usr/bin/env bash
# Builds the benchmark in release mode, makes the reference database (ten
# cities, the largest with 2,500 lines and 20,000 stops) with and without
# indexes, and runs every benchmark on them. Extra arguments go to the
# benchmark program (for example --benchmark_filter=Fast/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KESTROVA_BENCH_BUILD:-build/bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_GUI=OFF -DKESTROVA_BUILD_TESTS=OFF \
  -DKESTROVA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target store_bench make-city-db

data="$build/bench-data"
mkdir -p "$data"
"$build/tools/make-city-db" "$data/city.db" --seed 1 --cities 10 --lines 2500 --stops 20000 \
  --min-stops 30 --max-stops 90
"$build/tools/make-city-db" "$data/city-indexed.db" --seed 1 --cities 10 --lines 2500 --stops 20000 \
  --min-stops 30 --max-stops 90 --indexes

export KESTROVA_BENCH_DB="$data/city.db" KESTROVA_BENCH_DB_INDEXED="$data/city-indexed.db"
export LC_ALL=C.UTF-8
"$build/bench/store_bench" --benchmark_counters_tabular=true "$@"
