#!/usr/bin/env bash
# Clerks sharing one database, measured with real pavlon-cli processes:
#   1. peak memory of one import (50,000 payment records) at each size of table, on
#      SQLite and on PostgreSQL (a throw-away cluster);
#   2. on SQLite, how long a clerk's deletion waits while another clerk's import runs
#      (deletions one after the other for as long as the import runs; the longest wait);
#   3. on PostgreSQL, two clerks importing the two halves of the payment file at once
#      while VACUUM runs over and over: the bills that differ from the same work done
#      one clerk after the other (damaged rows), and both exit statuses.
# With BEFORE_CLI=/path/to/an/older/pavlon-cli the older program is measured too.
# It holds the build lock for the whole run so that no build competes.
# Usage: bench/clerks/run.sh [SIZES...]   (default: 200000 1000000)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${PAVLON_BENCH_LOCKED:-}" ]; then
  exec env PAVLON_BENCH_LOCKED=1 flock /tmp/pavlon-build.lock "$0" "$@"
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(200000 1000000)
payments=50000
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target pavlon-cli >/dev/null
programs=("now=$PWD/build/bin/pavlon-cli")
[ -n "${BEFORE_CLI:-}" ] && programs+=("before=$BEFORE_CLI")
source bench/lib/common.sh
# No autovacuum: the VACUUM of the third measurement is the only one, run on purpose.
start_cluster -c autovacuum=off

# Peak resident memory of a command in MiB, into $mib; its exit status into $status.
peak() {
  status=0
  /usr/bin/time -f '%M' -o "$work/time.log" "$@" >"$work/out.log" 2>"$work/err.log" || status=$?
  mib=$(($(tail -1 "$work/time.log") / 1024))
}

pg_load() { scripts/sample-to-postgres.sh "$1" "${pg_psql[@]}"; }
pg_rows() { psql_run -c "COPY (SELECT * FROM ARLMYR ORDER BY Bill_No) TO STDOUT"; }

# Seconds of each deletion run one after the other while process $1 lives; prints the longest.
deletions_while() {  # pid extract-home bills-file
  local longest=0 count=0
  while kill -0 "$1" 2>/dev/null; do
    local bill
    bill=$(shuf -n 1 "$3")
    local start end
    start=$(date +%s.%N)
    "$cli" delete-payment "$bill" --home "$2" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    longest=$(awk -v a="$longest" -v s="$start" -v e="$end" 'BEGIN { d = e - s; print (d > a ? d : a) }')
    count=$((count + 1))
  done
  echo "$count deletions, longest $longest s"
}

for bills in "${sizes[@]}"; do
  sample=$work/sample-$bills
  "${programs[0]#*=}" sample --home "$sample" --bills "$bills" --payments "$payments" >/dev/null
  extract=$sample/Pavlon/TaxInfoVellmark.mdb
  payfile=$sample/Pavlon/TCWEBFMA
  sqlite3 "$extract" "SELECT Bill_No FROM ARLMYR WHERE Paid_Flag = 'P'" >"$work/paid.txt"
  half=$(( $(stat -c %s "$payfile") / 704 / 2 * 704 ))
  head -c "$half" "$payfile" >"$work/first"
  tail -c +$((half + 1)) "$payfile" >"$work/second"
  echo "== $bills bills, $payments payment records"
  for entry in "${programs[@]}"; do
    name=${entry%%=*}
    cli=${entry#*=}
    # 1. Memory, SQLite then PostgreSQL.
    rm -rf "$work/run" && mkdir -p "$work/run/Pavlon" && cp "$extract" "$work/run/Pavlon/"
    peak "$cli" import "$payfile" --home "$work/run"
    sqlite_mib=$mib
    pg_load "$extract"
    rm -rf "$work/run" && mkdir -p "$work/run/Pavlon"
    peak "$cli" import "$payfile" --home "$work/run" --connect "$pg_odbc"
    echo "  $name: peak memory of one import: SQLite $sqlite_mib MiB, PostgreSQL $mib MiB (exit $status)"

    # 2. A clerk's deletions during another's import on SQLite.
    rm -rf "$work/run" && mkdir -p "$work/run/Pavlon" && cp "$extract" "$work/run/Pavlon/"
    "$cli" import "$payfile" --home "$work/run" >/dev/null 2>&1 &
    echo "  $name: SQLite, deletions during an import: $(deletions_while $! "$work/run" "$work/paid.txt")"
    wait

    # 3. Two imports at once with VACUUM, against the two one after the other.
    pg_load "$extract"
    for half in first second; do "$cli" import "$work/$half" --home "$work/serial" --connect "$pg_odbc" >/dev/null 2>&1; done
    pg_rows >"$work/serial.rows"
    rm -rf "$work/serial"
    pg_load "$extract"
    (while [ ! -f "$work/stop" ]; do psql_run -c "VACUUM ARLMYR"; done) &
    vacuum=$!
    "$cli" import "$work/first" --home "$work/clerk-a" --connect "$pg_odbc" >"$work/a.log" 2>&1 &
    a=$!
    sleep 1
    "$cli" import "$work/second" --home "$work/clerk-b" --connect "$pg_odbc" >"$work/b.log" 2>&1 &
    b=$!
    status_a=0 status_b=0
    wait $a || status_a=$?
    wait $b || status_b=$?
    touch "$work/stop" && wait $vacuum && rm -f "$work/stop"
    [ "$status_a" = 0 ] || sed "s/^/    clerk A: /" "$work/a.log" | tail -2
    [ "$status_b" = 0 ] || sed "s/^/    clerk B: /" "$work/b.log" | tail -2
    rm -rf "$work/clerk-a" "$work/clerk-b"
    damaged=$(pg_rows | diff "$work/serial.rows" - | grep -c '^>' || true)
    echo "  $name: PostgreSQL, two imports a second apart with VACUUM: $damaged bills differ from one after the other; exit $status_a and $status_b"
    grep -h "deadlock" "$work/a.log" "$work/b.log" | head -1 | sed 's/^/    /' || true
  done
done
