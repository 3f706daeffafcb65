#!/usr/bin/env bash
# Roll benchmark: `pavlon-cli bills --status unpaid --as-of D` and `pavlon-cli summary --as-of D`
# over 500,000 bills (about 85 % unpaid), on the sample's SQLite extract and on a throw-away
# PostgreSQL cluster holding the same bills. One line per database and command: the best time
# of three runs and the peak memory. The goals: bills within 3 s and summary within 2 s on
# SQLite, and within 1.5 times that on PostgreSQL, in memory that does not grow with the bills.
# The outputs of the two databases are compared: they must be the same to the byte.
# With BEFORE_CLI=/path/to/an/older/pavlon-cli the older program runs too, and its outputs are
# compared with the new one's.
# It holds the build lock for the whole run so that no build competes.
# Usage: bench/roll/run.sh [BILLS] [AS_OF]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${PAVLON_BENCH_LOCKED:-}" ]; then
  exec env PAVLON_BENCH_LOCKED=1 flock /tmp/pavlon-build.lock "$0" "$@"
fi
bills=${1:-500000}
as_of=${2:-02/10/2026}
before=${BEFORE_CLI:-}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target pavlon-cli >/dev/null
cli=$PWD/build/bin/pavlon-cli
source bench/lib/common.sh

"$cli" sample --home "$work/sample" --bills "$bills" >/dev/null
extract=$work/sample/Pavlon/TaxInfoVellmark.mdb
start_cluster
scripts/sample-to-postgres.sh "$extract" "${pg_psql[@]}"
declare -A connect=([SQLite]="DRIVER=SQLite3;DATABASE=$extract;BigInt=1" [PostgreSQL]="$pg_odbc")

# The best of three runs of one command; sets $best and $peak, and keeps the output as $work/NAME.tsv.
best_of_three() {
  local name=$1
  shift
  best=
  peak=0
  for _ in 1 2 3; do
    measure "$@"
    if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then best=$seconds; fi
    ((mib > peak)) && peak=$mib
  done
  cp "$work/out.log" "$work/$name.tsv"
}

printf '%-11s %-8s %-7s %8s %8s %8s\n' database command program seconds MiB lines
programs=(new)
[ -n "$before" ] && programs+=(before)
for database in SQLite PostgreSQL; do
  for command in bills summary; do
    arguments=("$command" --as-of "$as_of" --home "$work/sample" --connect "${connect[$database]}")
    [ "$command" = bills ] && arguments+=(--status unpaid)
    for program in "${programs[@]}"; do
      binary=$cli
      [ "$program" = before ] && binary=$before
      best_of_three "$database-$command-$program" "$binary" "${arguments[@]}"
      printf '%-11s %-8s %-7s %8s %8s %8s\n' "$database" "$command" "$program" "$best" "$peak" \
        "$(wc -l <"$work/$database-$command-$program.tsv")"
    done
  done
done

same() { cmp -s "$work/$1.tsv" "$work/$2.tsv" && echo same || echo DIFFERENT; }
for command in bills summary; do
  echo "$command: SQLite and PostgreSQL outputs $(same "SQLite-$command-new" "PostgreSQL-$command-new")"
  [ -n "$before" ] && echo "$command: before and new outputs $(same "SQLite-$command-new" "SQLite-$command-before")"
done
