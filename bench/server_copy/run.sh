#!/usr/bin/env bash
# The bill table between the extract and a PostgreSQL server, 500,000 bills by default:
#   - load: pavlon-cli server-load into an empty database (the path the new year's load takes
#     too), against psql's \copy of the same rows into the bare table (goal: within 3x);
#   - snapshot: the upload's database part (the server read as one snapshot and written into a
#     copy of the extract), against psql's COPY ... TO plus the sqlite3 shell's .import of the
#     same rows into a copy of the extract (goal: within 2x).
# One line each with both times, the ratio and the peak memory (goal: at most 150 MB at
# 1,000,000 bills: run it with 1000000). It holds the build lock for the whole run.
# Usage: bench/server_copy/run.sh [BILLS]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${PAVLON_BENCH_LOCKED:-}" ]; then
  exec env PAVLON_BENCH_LOCKED=1 flock /tmp/pavlon-build.lock "$0" "$@"
fi
bills=${1:-500000}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target pavlon-cli server_snapshot >/dev/null
cli=$PWD/build/bin/pavlon-cli
source bench/lib/common.sh

"$cli" sample --home "$work/sample" --bills "$bills" --payments 0 >/dev/null
extract=$work/sample/Pavlon/TaxInfoVellmark.mdb

start_cluster
odbc=$pg_odbc
psql_cmd=(env PGOPTIONS=--client-min-messages=warning "${pg_psql[@]}" -X -q -v ON_ERROR_STOP=1)

report() {  # name floor-seconds pavlon-seconds pavlon-MiB goal
  awk -v n="$1" -v fs="$2" -v cs="$3" -v cm="$4" -v g="$5" \
    'BEGIN { printf "%-34s floor %6.2f s  pavlon %6.2f s (%4d MiB)  ratio %5.2fx (goal %sx)\n", n, fs, cs, cm, cs / fs, g }'
}

echo "bills: $bills"
# Load: the floor is psql's \copy of the rows (as CSV) into the bare table.
sqlite3 -csv "$extract" "SELECT * FROM ARLMYR" >"$work/bills.csv"
pg_definition=$(sqlite3 "$extract" "SELECT sql FROM sqlite_master WHERE name = 'ARLMYR'" | sed 's/INTEGER/BIGINT/')
psql_run -c "DROP TABLE IF EXISTS ARLMYR" -c "$pg_definition"
measure "${psql_cmd[@]}" -c "\\copy ARLMYR FROM '$work/bills.csv' WITH (FORMAT csv)"
floor=$seconds
psql_run -c "DROP TABLE ARLMYR"
measure "$cli" server-load "$extract" --connect "$odbc"
report "server-load into PostgreSQL 15" "$floor" "$seconds" "$mib" 3
psql_run -c "VACUUM ANALYZE ARLMYR"

# Snapshot: the floor is COPY ... TO a file and the sqlite3 shell's .import into a copy of the extract.
cat >"$work/floor.sh" <<FLOOR
set -e
$(printf '%q ' "${psql_cmd[@]}") -c "\\copy ARLMYR TO '$work/out.csv' WITH (FORMAT csv)"
sqlite3 "$work/floor.mdb" "BEGIN" "DELETE FROM ARLMYR" ".import --csv $work/out.csv ARLMYR" "COMMIT"
FLOOR
cp "$extract" "$work/floor.mdb"
measure bash "$work/floor.sh"
floor=$seconds
cp "$extract" "$work/copy.mdb"
measure build/bin/server_snapshot "$odbc" "$work/copy.mdb"
report "snapshot from PostgreSQL 15" "$floor" "$seconds" "$mib" 2
same() { sqlite3 "$1" "SELECT * FROM ARLMYR ORDER BY Bill_No" | md5sum | cut -c1-12; }
echo "  snapshot copy $(same "$work/copy.mdb") / extract $(same "$extract") (equal: the round trip kept every cell)"
