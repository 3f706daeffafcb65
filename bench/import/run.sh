#!/usr/bin/env bash
# Import benchmark: 500,000 bills (about 80 % unpaid) and 50,000 payment records,
# posted by pavlon-cli through the ODBC driver and by the SQLite C API baseline.
# Usage: bench/import/run.sh [BILLS] [PAYMENTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
bills=${1:-500000}
payments=${2:-50000}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target pavlon-cli import_baseline >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/pavlon-cli sample --home "$work/odbc" --bills "$bills" --payments "$payments" >/dev/null
mkdir -p "$work/baseline/Pavlon"
cp "$work/odbc/Pavlon/TaxInfoVellmark.mdb" "$work/odbc/Pavlon/TCWEBFMA" "$work/baseline/Pavlon/"

echo "bills: $bills, payment records: $payments"
/usr/bin/time -f "pavlon-cli import: %e s wall, %M KiB peak memory" \
  build/bin/pavlon-cli import "$work/odbc/Pavlon/TCWEBFMA" --home "$work/odbc" >/dev/null 2>"$work/import.err" || {
  cat "$work/import.err"; exit 1; }
tail -n 1 "$work/import.err"
wall=$(tail -n 1 "$work/import.err" | sed -E 's/.*: ([0-9.]+) s wall.*/\1/')
/usr/bin/time -f "baseline (SQLite C API, one transaction): %e s wall, %M KiB peak memory" \
  build/bin/import_baseline "$work/baseline/Pavlon/TaxInfoVellmark.mdb" "$work/baseline/Pavlon/TCWEBFMA" 2>"$work/base.err"
tail -n 1 "$work/base.err"
base=$(tail -n 1 "$work/base.err" | sed -E 's/.*: ([0-9.]+) s wall.*/\1/')
awk -v w="$wall" -v b="$base" -v n="$bills" -v p="$payments" \
  'BEGIN { printf "import: %.0f rows/s (bills + records), %.2fx the baseline (goal: under 3x)\n", (n + p) / w, w / b }'
