#!/usr/bin/env bash
# Builds the display benchmark in release mode, makes an app folder on the
# reference database (city 100 is the largest city) and runs the benchmark
# in real windows: on the current display, or on a virtual one (Xvfb) when
# there is none. Extra arguments go to the benchmark (--runs N, --only NAME,
# --city N).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KESTROVA_DISPLAY_BUILD:-build/display}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target display_bench make-city-db kestrova_data

app="$build/display-app"
mkdir -p "$app/data"
if [ ! -f "$app/data/Kestrova.db" ]; then
  "$build/tools/make-city-db" "$app/data/Kestrova.db.tmp" --seed 1 --cities 10 --lines 2500 --stops 20000 \
    --min-stops 30 --max-stops 90
  mv "$app/data/Kestrova.db.tmp" "$app/data/Kestrova.db"
fi
cp "$build/app/data/style.css" "$app/data/style.css"
rm -rf "$app/Images" && cp -r "$build/app/Images" "$app/Images"

export LC_ALL=C.UTF-8 TZ=UTC
run=("$build/bench/display/display_bench" --app "$(realpath "$app")" "$@")
if [ -n "${DISPLAY:-}" ]; then
  "${run[@]}"
else
  xvfb-run -a -s "-screen 0 2220x1560x24" "${run[@]}"
fi
