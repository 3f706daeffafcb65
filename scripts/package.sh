#!/usr/bin/env bash
# Builds the Debian package BUILD_DIR/pavlon_<version>_amd64.deb (CPack's DEB
# generator): the two programs, the menu entry, the icons, the metainfo and the
# manual pages. Usage: scripts/package.sh [BUILD_DIR] (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target pavlon pavlon-cli pavlon_package_files
rm -f "$build"/pavlon_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pavlon_*.deb)
echo "package.sh: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb --field "$deb" Depends Recommends
