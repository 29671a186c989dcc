#!/usr/bin/env bash
# Sets the machine up, builds Kestrova and shows the line index of 厦门 from
# the shipped sample database.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"

build/release/app/kestrova-query 1
echo
