#!/usr/bin/env bash
# Installs the package that scripts/package.sh built, the way an administrator
# does, and uses it as a clerk would: an unprivileged user with a fresh home
# writes the sample data and posts the sample payment file with the installed
# pavlon-cli, which must keep them in that user's ~/.local/share/Pavlon. Then
# lintian checks the package: errors fail the run, warnings are shown. The
# package is removed again at the end. Run as root (CI runs so).
#   scripts/check-package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
debs=("$build"/pavlon_*.deb)
if ((${#debs[@]} != 1)) || [ ! -f "${debs[0]}" ]; then
  echo "check-package.sh: expected one $build/pavlon_*.deb; run scripts/package.sh first" >&2
  exit 2
fi
deb=$(realpath "${debs[0]}")
clerk=pavlon-ci
fail() {
  echo "check-package.sh: $*" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$deb" >/dev/null
id "$clerk" >/dev/null 2>&1 || useradd -m "$clerk"
home=$(mktemp -d /tmp/pavlon-clerk-home.XXXXXX)
chown "$clerk:" "$home"
trap 'rm -rf "$home"; apt-get remove -y pavlon >/dev/null' EXIT
# The clerk's session: a home of its own, the installed programs on the path, no display.
as_clerk() { runuser -u "$clerk" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 --chdir="$home" "$@"; }

echo "== installed: $(as_clerk pavlon --version), $(as_clerk pavlon-cli --version)"
as_clerk pavlon-cli sample
data=$home/.local/share/Pavlon
for file in SQL.Ini TaxInfoVellmark.mdb TCWEBFMA; do
  [ -f "$data/$file" ] || fail "pavlon-cli sample left no $file in $data"
  [ "$(stat -c %U "$data/$file")" = "$clerk" ] || fail "$data/$file does not belong to $clerk"
done
paid() { sqlite3 "$data/TaxInfoVellmark.mdb" "SELECT COUNT(*) FROM ARLMYR WHERE Paid_Flag = 'P'"; }
before=$(paid)
as_clerk pavlon-cli import "$data/TCWEBFMA" >"$home/import.out" 2>"$home/import.err" ||
  fail "pavlon-cli import failed: $(cat "$home/import.err")"
cat "$home/import.out"
after=$(paid)
((after > before)) || fail "the import posted nothing: $before paid bills before, $after after"
unknown=$(grep -c "Did NOT find" "$home/import.err" || true)
((unknown == 3)) || fail "expected the sample file's 3 unknown bills to be reported, got $unknown"
echo "== the import posted $((after - before)) payments in $data"

echo "== lintian $(basename "$deb")"
# lintian runs as the clerk too: it advises against running as root.
cp "$deb" "$home/" && chown "$clerk:" "$home/$(basename "$deb")"
status=0
as_clerk lintian --fail-on error "$home/$(basename "$deb")" || status=$?
((status == 0)) || fail "lintian found errors"
echo "== lintian: no errors"
