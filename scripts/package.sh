#!/usr/bin/env bash
# Builds a release of Kestrova with Debian's hardening flags and makes its
# Debian package: build/package/kestrova_<version>_amd64.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
# Only what the package holds (not the maintainers' and benchmark tools).
cmake --build build/deb -j"$(nproc)" --target Kestrova kestrova-query kestrova-import kestrova_data kestrova_package_files

rm -rf build/package
mkdir -p build/package
(cd build/deb && cpack -G DEB -B "$PWD/cpack" >/dev/null)
mv build/deb/cpack/kestrova_*_amd64.deb build/package/
ls build/package/kestrova_*_amd64.deb
