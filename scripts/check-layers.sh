#!/usr/bin/env bash
# Fails on an include that runs up the layers. The folders of src/ are the layers,
# listed here from the bottom; a file may include from its own folder and from the
# folders below it. The four engines sit on one floor: none includes another.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
  "calc"
  "textfile"
  "base"
  "db"
  "bills"
  "posting reversal quote transfer"
  "session"
  "gui cli"
)

declare -A floor_of
for index in "${!layers[@]}"; do
  for folder in ${layers[$index]}; do floor_of[$folder]=$index; done
done

status=0
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ -z ${floor_of[$folder]+set} ]]; then
    echo "src/$folder is in no layer: add it to scripts/check-layers.sh" >&2
    status=1
  fi
done

while IFS=: read -r file line text; do
  from=${file#src/}; from=${from%%/*}
  to=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
  [[ $to == "$from" || -z ${floor_of[$to]+set} || -z ${floor_of[$from]+set} ]] && continue
  if ((floor_of[$to] >= floor_of[$from])); then
    echo "$file:$line: src/$from includes src/$to, which is not below it: $text" >&2
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' src --include='*.h' --include='*.cpp')

if ((status == 0)); then echo "layers: every include of src/ runs down"; fi
exit "$status"
