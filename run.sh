#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs Pavlon on the sample data.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target pavlon pavlon-cli
home=build/bin
if [ ! -f "$home/Pavlon/TaxInfoVellmark.mdb" ] || [ ! -f "$home/Pavlon/TCWEBFMA" ]; then
  "$home/pavlon-cli" sample --home "$home"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  echo "Starting Pavlon; File > Open... and pick $home/Pavlon/TCWEBFMA to post the sample payments."
  exec "$home/pavlon"
fi
echo "No display: posting the sample payment file with pavlon-cli."
echo "(For the windows without a display: QT_QPA_PLATFORM=offscreen $home/pavlon, or xvfb-run $home/pavlon.)"
# The sample file is posted on every run of this script: --again, since the log of posted
# files would otherwise refuse the second run (an office's real file is refused, on purpose).
exec "$home/pavlon-cli" import "$home/Pavlon/TCWEBFMA" --home "$home" --again
