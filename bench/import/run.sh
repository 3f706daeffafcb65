#!/usr/bin/env bash
# Import benchmark: 500,000 bills (about 80 % unpaid) and 50,000 payment records,
# posted by pavlon-cli and by a floor that issues the same statements in one
# transaction through the database's own C library, side by side for:
#   - SQLite, rows stored in bill-number order (the sample command's extract);
#   - SQLite, the same bills stored in a shuffled order;
#   - PostgreSQL on a throw-away cluster, the floor through libpq in pipeline mode.
# One line per backend: both times, the ratio and the peak memory. The end state
# of each pavlon-cli run is printed as a checksum of the sorted table.
# With BEFORE_CLI=/path/to/an/older/pavlon-cli the older program runs too, and the
# two end states are compared.
# It holds the build lock for the whole run so that no build competes.
# Usage: bench/import/run.sh [BILLS] [PAYMENTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${PAVLON_BENCH_LOCKED:-}" ]; then
  exec env PAVLON_BENCH_LOCKED=1 flock /tmp/pavlon-build.lock "$0" "$@"
fi
bills=${1:-500000}
payments=${2:-50000}
before=${BEFORE_CLI:-}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target pavlon-cli import_baseline import_floor_libpq >/dev/null
cli=$PWD/build/bin/pavlon-cli
source bench/lib/common.sh

"$cli" sample --home "$work/sample" --bills "$bills" --payments "$payments" >/dev/null
ordered=$work/sample/Pavlon/TaxInfoVellmark.mdb
payfile=$work/sample/Pavlon/TCWEBFMA
# The same bills inserted in a random order, indexes made afterwards as the sample does.
shuffled=$work/shuffled.mdb
sqlite3 "$ordered" .schema | grep -v '^CREATE.*INDEX' | sqlite3 "$shuffled"
sqlite3 "$shuffled" "ATTACH '$ordered' AS o; INSERT INTO ARLMYR SELECT * FROM o.ARLMYR ORDER BY random();"
sqlite3 "$ordered" .schema | grep '^CREATE.*INDEX' | sqlite3 "$shuffled"

sqlite_state() { sqlite3 "$1" "SELECT * FROM ARLMYR ORDER BY Bill_No, rowid" | md5sum | cut -c1-12; }

# One pavlon-cli run (the program in $1) on a fresh copy of a SQLite extract ($2).
cli_on_sqlite() {
  rm -rf "$work/run" && mkdir -p "$work/run/Pavlon"
  cp "$2" "$work/run/Pavlon/TaxInfoVellmark.mdb"
  measure "$1" import "$payfile" --home "$work/run" --connect \
    "DRIVER=SQLite3;DATABASE=$work/run/Pavlon/TaxInfoVellmark.mdb;BigInt=1"
  state=$(sqlite_state "$work/run/Pavlon/TaxInfoVellmark.mdb")
}
floor_on_sqlite() {
  cp "$1" "$work/floor.mdb"
  measure build/bin/import_baseline "$work/floor.mdb" "$payfile"
}

report() {  # name floor-seconds floor-MiB cli-seconds cli-MiB state [label]
  awk -v n="$1" -v fs="$2" -v fm="$3" -v cs="$4" -v cm="$5" -v st="$6" -v l="${7:-pavlon-cli}" \
    'BEGIN { printf "%-28s floor %6.2f s (%4d MiB)  %-10s %6.2f s (%4d MiB)  ratio %5.2fx  end state %s\n",
             n, fs, fm, l, cs, cm, cs / fs, st }'
}

compare_states() {  # name state-before state-after
  if [ "$2" = "$3" ]; then echo "  $1: end state before = after"; else echo "  $1: END STATE DIFFERS ($2 / $3)"; fi
}

echo "bills: $bills, payment records: $payments"
sqlite_backend() {  # name extract
  floor_on_sqlite "$2"
  local fs=$seconds fm=$mib
  cli_on_sqlite "$cli" "$2"
  report "$1" "$fs" "$fm" "$seconds" "$mib" "$state"
  if [ -n "$before" ]; then
    local after=$state
    cli_on_sqlite "$before" "$2"
    report "$1" "$fs" "$fm" "$seconds" "$mib" "$state" "before"
    compare_states "$1" "$state" "$after"
  fi
}
sqlite_backend "SQLite, bill-number order" "$ordered"
sqlite_backend "SQLite, shuffled order" "$shuffled"

# PostgreSQL: a throw-away cluster on a private socket, as the tests start one.
start_cluster
# The sample's bills, loaded afresh before each run.
pg_load() {
  scripts/sample-to-postgres.sh "$ordered" "${pg_psql[@]}"
}
pg_state() { psql_run -c "COPY (SELECT * FROM ARLMYR ORDER BY Bill_No, ctid) TO STDOUT" | md5sum | cut -c1-12; }
cli_on_pg() {
  pg_load
  # A fresh program folder: its log of posted files must not refuse the file posted before.
  rm -rf "$work/run" && mkdir -p "$work/run/Pavlon"
  measure "$1" import "$payfile" --home "$work/run" --connect "$pg_odbc"
  state=$(pg_state)
}
pg_load
measure build/bin/import_floor_libpq "host=$work/pg/sock port=$port dbname=postgres user=pavlon" "$payfile"
pfs=$seconds pfm=$mib
cli_on_pg "$cli"
report "PostgreSQL 15, psqlODBC" "$pfs" "$pfm" "$seconds" "$mib" "$state"
if [ -n "$before" ]; then
  after=$state
  cli_on_pg "$before"
  report "PostgreSQL 15, psqlODBC" "$pfs" "$pfm" "$seconds" "$mib" "$state" "before"
  compare_states "PostgreSQL 15, psqlODBC" "$state" "$after"
fi
