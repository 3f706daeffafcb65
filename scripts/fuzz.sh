#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in their own build folder, and runs each from its
# seed corpus for a bounded time (PAVLON_FUZZ_SECONDS, default 30). A crash, a
# sanitizer report or a broken property stops the run with a non-zero status;
# the input that caused it is saved in the build folder.
#   scripts/fuzz.sh [TARGET...]     targets: payment_record array_files settings_file calc
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${PAVLON_FUZZ_SECONDS:-30}
build=${PAVLON_FUZZ_BUILD:-build-fuzz}
targets=("$@")
((${#targets[@]})) || targets=(payment_record array_files settings_file calc)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVLON_FUZZ=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

# The targets write their scratch files many thousand times: keep them in memory where
# possible, in a folder of this run that goes away with it.
scratchBase=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && scratchBase=/dev/shm
scratch=$(mktemp -d "$scratchBase/pavlon-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  # Inputs the run finds go to a scratch corpus: the seeds in the repository stay as they are.
  found="$scratch/$target/found"
  mkdir -p "$found"
  log="$build/fuzz_$target.log"
  echo "== fuzz_$target for ${seconds}s (log: $log)"
  status=0
  TMPDIR="$scratch/$target" "$build/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz_$target-" "$found" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n 60 "$log" >&2
    echo "fuzz_$target failed; the input is saved as $build/fuzz_$target-*; run it again with:" >&2
    echo "  $build/bin/fuzz_$target $build/fuzz_$target-<name>" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
done
