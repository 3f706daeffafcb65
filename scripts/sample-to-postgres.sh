#!/usr/bin/env bash
# Loads the bill table of a SQLite extract into a PostgreSQL database, rows in the
# extract's own order, with the indexes the sample extract has, as a server office holds it.
#   scripts/sample-to-postgres.sh EXTRACT PSQL_COMMAND...
# PSQL_COMMAND is how to reach the database with psql ("psql -h SOCKET -p PORT -U USER -d DB").
set -euo pipefail
extract=$1
shift
psql_run() { PGOPTIONS=--client-min-messages=warning "$@" -X -q -v ON_ERROR_STOP=1; }
copy=$(mktemp)
trap 'rm -f "$copy"' EXIT
# The rows as COPY text: NULL as \N, backslashes, tabs and line feeds escaped.
python3 - "$extract" >"$copy" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
def text(v):
    if v is None:
        return "\\N"
    return str(v).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
for row in db.execute("SELECT * FROM ARLMYR ORDER BY rowid"):
    sys.stdout.write("\t".join(text(v) for v in row) + "\n")
PY
definition=$(sqlite3 "$extract" "SELECT sql FROM sqlite_master WHERE name = 'ARLMYR'" | sed 's/INTEGER/BIGINT/')
# The office's log of posted files and journal of deletions go with the bills: a fresh office.
psql_run "$@" -c "DROP TABLE IF EXISTS ARLMYR, pavlon_posted_files, pavlon_deleted_payments" -c "$definition"
psql_run "$@" -c "\\copy ARLMYR FROM '$copy'"
psql_run "$@" -c "CREATE UNIQUE INDEX ARLMYR_Bill_No ON ARLMYR (Bill_No)" \
  -c "CREATE INDEX ARLMYR_SblPrt ON ARLMYR (SblPrt)" -c "VACUUM ANALYZE ARLMYR"
