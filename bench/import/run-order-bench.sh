#!/usr/bin/env bash
# Imports the generated feed (tools/make-gtfs-feed.py) with its stop_times
# in each row order that real feeds come in, and prints per order the wall
# time and peak memory of kestrova-import, the stop times it read and
# whether the city equals the one from the grouped file (same lines with
# the same stops, same stations). User CPU time is printed beside the wall
# time, as it varies less on a busy machine.
#
#   bash bench/import/run-order-bench.sh [STOP_TIMES]     (default 2000000)
# KESTROVA_IMPORT=path/to/kestrova-import skips building it; give a second
# importer as KESTROVA_IMPORT_BEFORE to measure both on the same feeds;
# KESTROVA_BENCH_ORDERS="grouped by-time" picks some of the orders. Real
# feeds come as zip archives; the feed here is a folder, which leaves the
# time spent inflating out of the figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
rows=${1:-2000000}
build=${KESTROVA_BENCH_BUILD:-build/bench}

importer=${KESTROVA_IMPORT:-}
if [[ -z "$importer" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_GUI=OFF -DKESTROVA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kestrova-import >/dev/null
  importer="$build/app/kestrova-import"
fi
importers=("after=$importer")
[[ -n "${KESTROVA_IMPORT_BEFORE:-}" ]] && importers=("before=$KESTROVA_IMPORT_BEFORE" "${importers[@]}")

work=$(mktemp -d /tmp/kestrova-order-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The city as riders see it: each line's stop names both ways, and the
# station names.
city_of() {
  python3 - "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
names = dict(db.execute("SELECT sid, name FROM station"))
def stops(text):
    return [names[int(s)] for s in text.split("|") if s]
for name, go, back in db.execute("SELECT name, line1, line2 FROM bus ORDER BY name"):
    print(name, stops(go), stops(back))
print(sorted(names.values()))
PY
}

read -r -a orders <<<"${KESTROVA_BENCH_ORDERS:-grouped split interleaved by-stop by-time}"
echo "| importer | row order | wall time | user CPU | peak memory | stop times read | city as from the grouped file |"
echo "|---|---|---:|---:|---:|---:|---|"
for order in "${orders[@]}"; do
  python3 tools/make-gtfs-feed.py --out "$work/feed" --stop-times "$rows" --order "$order"
  for entry in "${importers[@]}"; do
    name=${entry%%=*}
    bin=${entry#*=}
    rm -f "$work/city.db"
    if /usr/bin/time -f "%e %U %M" -o "$work/time" "$bin" "$work/feed" --db "$work/city.db" --province Bench --city Bench \
      >"$work/out" 2>"$work/err"; then
      read -r seconds user kib < <(tail -n 1 "$work/time")
      read_rows=$(sed -n 's/.*stop times: \([0-9]*\).*/\1/p' "$work/out")
      city_of "$work/city.db" >"$work/city-$name-$order"
      if [[ $order == grouped ]]; then
        same="(reference)"
      elif cmp -s "$work/city-$name-$order" "$work/city-$name-grouped"; then
        same=yes
      else
        same=NO
      fi
    else
      read -r seconds user kib < <(tail -n 1 "$work/time")
      read_rows="-"
      same="failed: $(grep -v 'nothing was written' "$work/err" | tail -1)"
    fi
    printf '| %s | %s | %.2f s | %.2f s | %.0f MiB | %s | %s |\n' "$name" "$order" "$seconds" "$user" "$(echo "$kib / 1024" | bc -l)" \
      "$read_rows" "$same"
  done
  rm -rf "$work/feed"
done
