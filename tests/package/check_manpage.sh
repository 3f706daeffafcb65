#!/usr/bin/env bash
# Checks a manual page against its program: man formats it without a warning,
# and it names every command and every long option that the program's own
# --help (and each command's --help) lists.
#   check_manpage.sh PAGE PROGRAM
set -euo pipefail
page=$1
program=$2
warnings=$(MANWIDTH=100 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$page: man warns:" >&2
  echo "$warnings" >&2
  exit 1
fi
text=$(MANWIDTH=400 man -E ascii -l "$page" 2>/dev/null)
help=$("$program" --help)
# The commands are the usage lines "  NAME ..." (pavlon-cli); a program without commands has none.
mapfile -t commands < <(grep -oE '^  [a-z][a-z-]*( |$)' <<<"$help" | tr -d ' ')
for command in "${commands[@]}"; do
  help+=$'\n'$("$program" "$command" --help)
done
missing=()
for word in "${commands[@]}" $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -qE -- "(^|[^a-z-])$word([^a-z-]|$)" <<<"$text" || missing+=("$word")
done
if ((${#missing[@]})); then
  echo "$page does not describe: ${missing[*]}" >&2
  exit 1
fi
echo "$page: no warnings; ${#commands[@]} commands and every option described"
