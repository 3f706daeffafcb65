#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every translation unit
# under src/, compiled as the build compiles it (its compile_commands.json).
# Any warning fails the run. Usage: scripts/tidy.sh [BUILD_DIR] (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "tidy.sh: $build_dir/compile_commands.json is missing; configure the build first" >&2
  exit 2
fi
mapfile -t units < <(git ls-files 'src/*.cpp')
echo "tidy.sh: checking ${#units[@]} translation units"
# xargs exits non-zero when any clang-tidy run reported a warning.
printf '%s\n' "${units[@]}" |
  xargs -P "${TIDY_JOBS:-2}" -n 4 clang-tidy -p "$build_dir" --quiet --warnings-as-errors='*'
echo "tidy.sh: no warnings"
