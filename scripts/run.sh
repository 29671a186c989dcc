#!/usr/bin/env bash
# Sets the machine up, builds Kestrova and starts it on the shipped sample
# database.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"

exec build/release/app/Kestrova "$@"
