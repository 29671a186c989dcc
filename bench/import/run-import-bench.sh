#!/usr/bin/env bash
# Imports one large synthetic GTFS feed (10 million stop times by default)
# with kestrova-import and, side by side, with the npm package gtfs, which
# the script installs into a temporary folder. Prints wall time and peak
# memory of both. Goal: kestrova-import at least 10 times faster with at
# most a quarter of the peak memory; the script fails when it misses it.
#
#   bash bench/import/run-import-bench.sh [STOP_TIMES]
# KESTROVA_IMPORT=path/to/kestrova-import skips building it.
set -euo pipefail
cd "$(dirname "$0")/../.."
rows=${1:-10000000}
build=${KESTROVA_BENCH_BUILD:-build/bench}
gtfs_version=${GTFS_NPM_VERSION:-4.17} # the last line that runs on Node 20

importer=${KESTROVA_IMPORT:-}
if [[ -z "$importer" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_GUI=OFF -DKESTROVA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kestrova-import
  importer="$build/app/kestrova-import"
fi

work=$(mktemp -d /tmp/kestrova-import-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== Feed: about $rows stop times"
python3 tools/make-gtfs-feed.py --out "$work/feed" --zip "$work/feed.zip" --stop-times "$rows"
ls -l "$work/feed.zip"

echo "== Installing gtfs@$gtfs_version from npm into $work/npm"
mkdir -p "$work/npm"
# better-sqlite3 builds its native part from source against Node's own
# headers; npm runs its install script only when allowed.
printf '{"private":true,"allowScripts":{"better-sqlite3":true}}\n' >"$work/npm/package.json"
(cd "$work/npm" && npm_config_nodedir=/usr npm install --no-audit --no-fund --loglevel=error "gtfs@$gtfs_version" >/dev/null)
printf '{"agencies":[{"path":"%s"}],"sqlitePath":"%s","verbose":false}\n' "$work/feed.zip" "$work/gtfs.sqlite" \
  >"$work/gtfs-config.json"

measure() { # name, command...: prints "seconds kib" into $work/name.time
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" || {
    cat "$work/$name.err" >&2
    return 1
  }
}

echo "== kestrova-import"
measure kestrova "$importer" "$work/feed.zip" --db "$work/kestrova.db" --province Bench --city Bench
cat "$work/kestrova.out"
echo "== gtfs-import (npm gtfs@$gtfs_version)"
measure npm node "$work/npm/node_modules/gtfs/dist/bin/gtfs-import.js" --configPath "$work/gtfs-config.json"

read -r k_s k_kib <"$work/kestrova.time"
read -r n_s n_kib <"$work/npm.time"
python3 - "$k_s" "$k_kib" "$n_s" "$n_kib" "$rows" <<'EOF'
import sys
k_s, k_kib, n_s, n_kib, rows = map(float, sys.argv[1:])
speed, memory = n_s / k_s, k_kib / n_kib
print()
print(f"| importer ({rows / 1e6:g} M stop times, zip) | wall time | peak memory |")
print("|---|---:|---:|")
print(f"| kestrova-import | {k_s:.1f} s | {k_kib / 1024:.0f} MiB |")
print(f"| npm gtfs (gtfs-import) | {n_s:.1f} s | {n_kib / 1024:.0f} MiB |")
print(f"| ratio | {speed:.1f}x faster | {memory:.2f} of the memory |")
ok = speed >= 10 and memory <= 0.25
print("goal (>= 10x faster, <= 1/4 memory):", "met" if ok else "NOT met")
sys.exit(0 if ok else 1)
EOF
