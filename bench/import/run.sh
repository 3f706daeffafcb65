#!/usr/bin/env bash
# Import benchmark: the import against its floor, the database work alone through the
# database's own C library (import_floor_sqlite, import_floor_libpq), one table:
#   - SQLite, rows stored in bill-number order (the sample command's extract);
#   - SQLite, the same bills stored in a shuffled order;
#   - PostgreSQL on a throw-away cluster, at BILLS/PAYMENTS and at a tenth of that;
#   - the window's posting (File Open, offscreen) on the shuffled SQLite extract.
# Each figure is the median of RUNS runs (3), floor and import alternating. The floor
# on SQLite counts its timed work alone (it computes the rules before its clock starts);
# the others count the whole program. Peak memory is the import's. Each row's end state
# (a checksum of the sorted table) is the import's; "= floor" says the floor's was the same.
# With BEFORE_CLI=/path/to/an/older/pavlon-cli the older program runs once per command-line
# row too, and the two end states are compared.
# It holds the build lock for the whole run so that no build competes.
# Usage: bench/import/run.sh [BILLS] [PAYMENTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${PAVLON_BENCH_LOCKED:-}" ]; then
  exec env PAVLON_BENCH_LOCKED=1 flock /tmp/pavlon-build.lock "$0" "$@"
fi
bills=${1:-500000}
payments=${2:-50000}
runs=${RUNS:-3}
before=${BEFORE_CLI:-}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target pavlon-cli import_floor_sqlite import_floor_libpq import_window >/dev/null
cli=$PWD/build/bin/pavlon-cli
window=$PWD/build/bin/import_window
source bench/lib/common.sh
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

"$cli" sample --home "$work/sample" --bills "$bills" --payments "$payments" >/dev/null
ordered=$work/sample/Pavlon/TaxInfoVellmark.mdb
payfile=$work/sample/Pavlon/TCWEBFMA
"$cli" sample --home "$work/small" --bills $((bills / 10)) --payments $((payments / 10)) >/dev/null
# The same bills inserted in a random order, indexes made afterwards as the sample does.
shuffled=$work/shuffled.mdb
sqlite3 "$ordered" .schema | grep -v '^CREATE.*INDEX' | sqlite3 "$shuffled"
sqlite3 "$shuffled" "ATTACH '$ordered' AS o; INSERT INTO ARLMYR SELECT * FROM o.ARLMYR ORDER BY random();"
sqlite3 "$ordered" .schema | grep '^CREATE.*INDEX' | sqlite3 "$shuffled"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
sqlite_state() { sqlite3 "$1" "SELECT * FROM ARLMYR ORDER BY Bill_No, rowid" | md5sum | cut -c1-12; }

# The commands of one row. Each sets $seconds, $mib and $state.
extract=""  # the SQLite extract the row starts from
floor_on_sqlite() {
  cp "$extract" "$work/floor.mdb"
  measure build/bin/import_floor_sqlite "$work/floor.mdb" "$payfile"
  seconds=$(sed -n 's/^floor seconds: //p' "$work/out.log")
  state=$(sqlite_state "$work/floor.mdb")
}
fresh_run_folder() {
  rm -rf "$work/run" && mkdir -p "$work/run/Pavlon"
  cp "$extract" "$work/run/Pavlon/TaxInfoVellmark.mdb"
  conn="DRIVER=SQLite3;DATABASE=$work/run/Pavlon/TaxInfoVellmark.mdb;BigInt=1"
}
cli_on_sqlite() {  # [program]
  fresh_run_folder
  measure "${1:-$cli}" import "$payfile" --home "$work/run" --connect "$conn"
  state=$(sqlite_state "$work/run/Pavlon/TaxInfoVellmark.mdb")
}
window_on_sqlite() {
  fresh_run_folder
  measure env QT_QPA_PLATFORM=offscreen "$window" "$work/run" "$conn" "$payfile"
  state=$(sqlite_state "$work/run/Pavlon/TaxInfoVellmark.mdb")
}
pg_extract=""  # the SQLite extract whose bills each PostgreSQL run starts from
pg_state() { psql_run -c "COPY (SELECT * FROM ARLMYR ORDER BY Bill_No, ctid) TO STDOUT" | md5sum | cut -c1-12; }
floor_on_pg() {
  scripts/sample-to-postgres.sh "$pg_extract" "${pg_psql[@]}"
  measure build/bin/import_floor_libpq "host=$work/pg/sock port=$port dbname=postgres user=pavlon" "$payfile"
  state=$(pg_state)
}
cli_on_pg() {  # [program]
  scripts/sample-to-postgres.sh "$pg_extract" "${pg_psql[@]}"
  # A fresh program folder: its log of posted files must not refuse the file posted before.
  rm -rf "$work/run" && mkdir -p "$work/run/Pavlon"
  measure "${1:-$cli}" import "$payfile" --home "$work/run" --connect "$pg_odbc"
  state=$(pg_state)
}

echo
echo "| data | floor | import | ratio | peak memory | end state |"
echo "|---|---|---|---|---|---|"
# One row: its name, the floor's command, the import's command, the program for BEFORE_CLI (or none).
row() {
  local name=$1 floor=$2 import=$3 older=${4:-} fs=() is=() ims=() fstate istate
  for ((i = 0; i < runs; i++)); do
    "$floor" && fs+=("$seconds") && fstate=$state
    "$import" && is+=("$seconds") && ims+=("$mib") && istate=$state
  done
  local f i m same
  f=$(median "${fs[@]}") i=$(median "${is[@]}") m=$(median "${ims[@]}")
  same=$([ "$fstate" = "$istate" ] && echo "= floor" || echo "floor $fstate")
  awk -v n="$name" -v f="$f" -v i="$i" -v m="$m" -v s="$istate $same" \
    'BEGIN { printf "| %s | %.2f s | %.2f s | %.2fx | %d MB | %s |\n", n, f, i, i / f, m, s }'
  if [ -n "$before" ] && [ -n "$older" ]; then
    "$older" "$before"
    echo "|   $name, BEFORE_CLI | | $(printf '%.2f s' "$seconds") | | $mib MB | $state $([ "$state" = "$istate" ] && echo "= import" || echo "DIFFERS") |"
  fi
}

extract=$ordered
row "SQLite, rows in bill-number order, $bills bills / $payments records" floor_on_sqlite cli_on_sqlite cli_on_sqlite
extract=$shuffled
row "SQLite, rows shuffled" floor_on_sqlite cli_on_sqlite cli_on_sqlite
row "window (File Open, offscreen), SQLite, rows shuffled" floor_on_sqlite window_on_sqlite

# PostgreSQL: a throw-away cluster on a private socket, as the tests start one.
start_cluster
pg_extract=$ordered
row "PostgreSQL 15, $bills bills / $payments records" floor_on_pg cli_on_pg cli_on_pg
pg_extract=$work/small/Pavlon/TaxInfoVellmark.mdb
payfile=$work/small/Pavlon/TCWEBFMA
row "PostgreSQL 15, $((bills / 10)) bills / $((payments / 10)) records" floor_on_pg cli_on_pg cli_on_pg
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
