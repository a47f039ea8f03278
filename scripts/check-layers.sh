#!/usr/bin/env bash
# Fails when a file under src/ includes a folder that lies above its own: each
# layer may include itself and the layers before it in this order; ui and cli
# are both on top and do not include each other (both may use desktop).
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(platform session profile memory reconcile scan remote sync listcmds app desktop ui cli)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
rank[cli]=${rank[ui]}

status=0
while IFS=: read -r file line text; do
  own=${file%%/*}
  used=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
  [[ $used == "$own" || -z ${rank[$used]+x} ]] && continue
  if [[ -z ${rank[$own]+x} || ${rank[$used]} -ge ${rank[$own]} ]]; then
    echo "src/$file:$line: $own/ includes $used/, which is not below it" >&2
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' --include='*.cpp' --include='*.h' .  | sed 's|^\./||')
exit $status
