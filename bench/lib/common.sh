# Sourced by the benchmarks: a scratch folder ($work) removed when the script ends, a
# measured run, and a throw-away PostgreSQL cluster on a private socket in it, as the tests start one.
#   measure COMMAND...                     runs it under /usr/bin/time; sets $seconds and $mib (stops at a failure)
#   start_cluster [-c SETTING=VALUE ...]   starts it (fsync off); sets $port and $pg_odbc
#   psql_run ARGS...                       psql on its database, quiet, stopping at an error
#   pg_psql                                the psql command line reaching it, as an array
work=$(mktemp -d)
chmod 755 "$work"
pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/initdb" ] || pgbin=/usr/local/bin
# initdb refuses root: the cluster runs as the postgres user then, as in the tests.
as_server() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
cleanup() {
  [ -f "$work/pg/data/postmaster.pid" ] && as_server "$pgbin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_cluster() {
  mkdir -p "$work/pg/sock" && chmod 777 "$work/pg" "$work/pg/sock"
  as_server "$pgbin/initdb" -D "$work/pg/data" -A trust -U pavlon -E UTF8 --no-sync >/dev/null
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  as_server "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w start \
    -o "-k $work/pg/sock -c listen_addresses='' -p $port -c fsync=off $*" >/dev/null
  pg_psql=(psql -h "$work/pg/sock" -p "$port" -U pavlon -d postgres)
  pg_odbc="DRIVER={PostgreSQL Unicode};Servername=$work/pg/sock;Port=$port;Database=postgres;UID=pavlon"
}
psql_run() { PGOPTIONS=--client-min-messages=warning "${pg_psql[@]}" -X -q -v ON_ERROR_STOP=1 "$@"; }

# Runs a command under /usr/bin/time; sets $seconds and $mib.
measure() {
  local log=$work/time.log
  /usr/bin/time -f '%e %M' -o "$log" "$@" >"$work/out.log" 2>"$work/err.log" || {
    cat "$work/err.log" >&2
    exit 1
  }
  read -r seconds kib <"$log"
  mib=$((kib / 1024))
}
