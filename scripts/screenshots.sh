#!/usr/bin/env bash
# Takes the pictures of docs/screenshots: starts Pavlon on throw-away sample data under a
# virtual X server and walks through a clerk's day with the keyboard, as a clerk would.
#
#   scripts/screenshots.sh [BIN_DIR]      BIN_DIR holds pavlon and pavlon-cli (default build/bin)
#
# PAVLON_SCREEN sets the virtual screen: 1280x800 (the default) writes docs/screenshots, any other
# size docs/screenshots/SIZE (1024x768, the smallest screen every window fits, is kept there too).
# PAVLON_SETTLE (seconds, default 1.5) is the pause that lets a window paint before its picture
# is taken, longer on a busy machine.
# PAVLON_SOURCE=server puts the sample bills on a throw-away PostgreSQL server on 127.0.0.1
# (as an office with a server has them) instead of the sample's SQLite extract.
# The windows' texts are not read back: look at the pictures after a change of the windows.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(cd "${1:-$repo/build/bin}" && pwd)
screen=${PAVLON_SCREEN:-1280x800}
out=$repo/docs/screenshots
[[ $screen == 1280x800 ]] || out=$out/$screen
settle=${PAVLON_SETTLE:-1.5}

# A command each picture step needs, and the Debian package that brings it. ImageMagick is
# looked for by `import`: a lone `convert` may stand on the PATH without the rest of it.
# A window manager draws the captions, which the message boxes' pictures must show.
declare -A package_of=([Xvfb]=xvfb [xdotool]=xdotool [import]=imagemagick [openbox]=openbox)

install_missing() {
  local missing=() command
  for command in "${!package_of[@]}"; do
    command -v "$command" >/dev/null || missing+=("${package_of[$command]}")
  done
  ((${#missing[@]})) || return 0
  local as_root=()
  ((EUID == 0)) || as_root=(sudo)
  echo "screenshots: installing ${missing[*]}" >&2
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

work=""
pids=()
source_kind=${PAVLON_SOURCE:-extract}
pgbin=/usr/lib/postgresql/15/bin
# initdb refuses root: the server runs as the postgres user then, as in the tests.
as_server() { if ((EUID == 0)); then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [[ -z $work || ! -f $work/pg/data/postmaster.pid ]] || as_server "$pgbin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null
  [[ -z $work ]] || rm -rf "$work"
}
trap stop_all EXIT

# Starts Xvfb on the first free display (Xvfb picks it and writes its number) and exports DISPLAY.
start_display() {
  local number_file=$work/display
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$number_file" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [[ -s $number_file ]] && break
    sleep 0.1
  done
  [[ -s $number_file ]] || {
    cat "$work/xvfb.log" >&2
    echo "screenshots: Xvfb did not start" >&2
    exit 1
  }
  DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
  export DISPLAY
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 1
}

pause() { sleep "${1:-$settle}"; }

# A PostgreSQL server of its own on 127.0.0.1 holding the sample's bills in the database
# "pavlon"; the settings' LastFile names it, and $connect carries it for pavlon-cli.
start_server() {
  mkdir -p "$work/pg/sock" && chmod 755 "$work" && chmod 777 "$work/pg" "$work/pg/sock"
  as_server "$pgbin/initdb" -D "$work/pg/data" -A trust -U pavlon -E UTF8 --no-sync >"$work/initdb.log"
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  as_server "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w start \
    -o "-k $work/pg/sock -c listen_addresses=127.0.0.1 -p $port -c fsync=off" >/dev/null
  psql -h "$work/pg/sock" -p "$port" -U pavlon -d postgres -X -q -c "CREATE DATABASE pavlon"
  "$repo/scripts/sample-to-postgres.sh" "$work/Pavlon/TaxInfoVellmark.mdb" \
    psql -h "$work/pg/sock" -p "$port" -U pavlon -d pavlon
  connect="DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=$port;Database=pavlon;UID=pavlon"
  sed -i "s|^LastFile = .*|LastFile = $connect|" "$work/Pavlon/SQL.Ini"
  grep -qF "LastFile = $connect" "$work/Pavlon/SQL.Ini" || fail "the settings do not name the server"
}

# The id of the top-level window whose caption matches the pattern, once it is shown.
wait_window() {
  local id
  id=$(timeout 120 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || true
  [[ -n $id ]] || fail "no window \"$1\" appeared"
  pause
  echo "$id"
}

# Says what went wrong and which windows were up, keeping a picture of the screen.
fail() {
  echo "screenshots: $1; windows shown:" >&2
  xdotool search --onlyvisible --name . getwindowname %@ >&2 || true
  import -window root "$out/failure.png" && echo "screenshots: the screen is in $out/failure.png" >&2
  exit 1
}

window_exists() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# `import` reads what is on the screen, dialogs included (a plain `xwd -root` gives black
# rectangles where the window manager has framed a dialog).
shoot_screen() { import -window root -strip "$out/$1.png"; }
# A window id that is missing would make `import` wait for a click; wait_window never gives one.
shoot_window() {
  [[ -n $2 ]] || fail "no window to picture as $1"
  import -frame -window "$2" -strip "$out/$1.png"
}

# Pictures the dialog whose caption matches the pattern once it is shown.
shoot_dialog() {
  local id
  id=$(wait_window "$2")
  shoot_window "$1" "$id"
}

# The first record of the posting report with this outcome gives a bill to show.
bill_with_outcome() {
  awk -F, -v outcome="$1" '$5 == outcome { print $3; exit }' "$work"/Pavlon/Reports/posting-*.csv
}

# An unpaid bill whose quote on the day given has every line filled (credit, penalty and
# interest), else one with a penalty, else any unpaid bill.
bill_to_quote() {
  local bill quotes
  quotes=$(
    # `quote` finds the extract from the working folder, so it runs in the program folder.
    cd "$work"
    for bill in $(awk -F, '$5 == "not-paid" { print $3 }' Pavlon/Reports/posting-*.csv | head -n 40); do
      ./pavlon-cli quote "$bill" --date "$1" --home "$work" ${connect:+--connect "$connect"} 2>/dev/null |
        tail -n +2 || true
    done
  )
  bill=$(awk -F'\t' '$7 != "0.00" && $8 != "0.00" && $9 != "0.00" { print $1; exit }' <<<"$quotes")
  [[ -n $bill ]] || bill=$(awk -F'\t' '$8 != "0.00" { print $1; exit }' <<<"$quotes")
  [[ -n $bill ]] || bill=$(bill_with_outcome not-paid)
  echo "$bill"
}

main_window() {
  local main
  main=$(wait_window '^Orvel Pavlon Application')
  pause 3 # the splash screen closes by itself
  xdotool windowactivate --sync "$main"
  pause 1
  shoot_screen 01-main-window
  xdotool key alt+f
  pause
  shoot_screen 02-file-menu
  xdotool key Escape
  pause 1
}

post_payment_file() {
  xdotool key ctrl+o
  shoot_dialog 03-file-open '^Locate file'
  xdotool key Return

  local box
  box=$(wait_window '^Did NOT find')
  shoot_window 04-not-found "$box"
  # Focus starts on OK; the next button is "Don't show more for this file".
  xdotool windowactivate --sync "$box" key Tab space
  follow_progress
  shoot_dialog 07-load-totals 'Load Totals'
  xdotool key Return
}

# Pictures the progress dialog, which is already up behind the message box, until it closes:
# the first picture shows the payments being posted (a matter of seconds), the one before
# the last the amounts due being recalculated.
follow_progress() {
  local progress shots=0
  progress=$(xdotool search --onlyvisible --name '^Posting TCWEBFMA$' | head -n 1) || true
  [[ -n $progress ]] || fail "no progress dialog behind the message box"
  sleep 0.3
  while window_exists '^Posting TCWEBFMA$' && ((shots < 600)); do
    ! window_exists '^Did NOT find' || fail "\"Don't show more for this file\" did not silence the rest of the file"
    import -frame -window "$progress" -strip "$work/progress-$shots.png" 2>/dev/null || break
    shots=$((shots + 1))
    sleep 0.5
  done
  ((shots >= 2)) || fail "the import ended before its progress could be pictured"
  cp "$work/progress-0.png" "$out/05-progress-posting.png"
  cp "$work/progress-$((shots - 2)).png" "$out/06-progress-recalculating.png"
}

# The upload window opens by itself after a posting that finished.
upload_window() {
  pause 2
  shoot_screen 08-upload
  xdotool key Escape
  pause 1
}

# File menu order: Open..., Delete Payment, Payoff Quote..., Set Up, Data Source..., ...
open_menu_item() {
  xdotool key alt+f
  pause 1
  local steps
  for ((steps = 0; steps < $1; steps++)); do xdotool key Down; done
  xdotool key Return
  pause
}

delete_payment() {
  open_menu_item 1
  xdotool type --delay 50 "$(bill_with_outcome posted)"
  xdotool key Return
  pause
  shoot_screen 09-delete-payment
  # Bill #, SBL, Search, then the list: there Enter asks before it deletes.
  xdotool key Tab Tab Tab Return
  shoot_dialog 10-delete-confirm '^Delete Payment$'
  xdotool key Return # "No" is the default answer: nothing is deleted
  pause 1
  xdotool key Escape
  pause 1
}

payoff_quote() {
  local bill
  bill=$(bill_to_quote 08/15/2026)
  open_menu_item 2
  xdotool key Tab
  xdotool type --delay 50 "$bill"
  # Bill #, SBL, Search, then "As of", where Enter searches as it does in the bill field.
  xdotool key Tab Tab Tab
  xdotool type --delay 50 08152026
  xdotool key Return
  pause
  shoot_screen 11-payoff-quote
  xdotool key Escape
  pause 1
}

post_again() {
  xdotool key ctrl+o
  wait_window '^Locate file' >/dev/null
  xdotool key Return
  shoot_dialog 12-posted-again 'already posted$'
  xdotool key Return # "No": the file is not posted twice
  pause 1
}

install_missing
work=$(mktemp -d /tmp/pavlon-screenshots.XXXXXX)
cp "$bin/pavlon" "$bin/pavlon-cli" "$work/"
# Enough payments that the progress dialog stays up long enough to be pictured.
"$work/pavlon-cli" sample --home "$work" --bills 300000 --payments 30000 >/dev/null
connect=""
[[ $source_kind != server ]] || start_server
mkdir -p "$out"
rm -f "$out"/[0-9][0-9]-*.png "$out/failure.png"
start_display
(cd "$work" && exec env -u QT_QPA_PLATFORM "$work/pavlon" --home "$work" >"$work/pavlon.log" 2>&1) &
pids+=($!)

main_window
post_payment_file
upload_window
delete_payment
payoff_quote
post_again
ls "$out"
