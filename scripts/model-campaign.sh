#!/usr/bin/env bash
# A long campaign of the model-based two-way test, run on request (the test
# command runs its first 300 seeds):
#   scripts/model-campaign.sh [SEEDS] [FIRST_SEED] [ROUNDS]
# Builds the project in build/ and runs SEEDS seeds (default 5000) from
# FIRST_SEED (default 301), ROUNDS runs each (default 5), spread over the
# machine's cores. Prints the seeds that found a fault and what each found;
# VELMORA_MODEL_SEEDS=1 VELMORA_MODEL_FIRST_SEED=N build/tests/model_tst_twoway_model
# then makes one again.
set -euo pipefail

source=$(realpath "$(dirname "$0")/..")
seeds=${1:-5000}
first=${2:-301}
rounds=${3:-5}
build="$source/build"
"$source/scripts/install-deps.sh" --for-tests
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target model_tst_twoway_model

jobs=$(nproc)
per=$(( (seeds + jobs - 1) / jobs ))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for (( i = 0; i < jobs; i++ )); do
  start=$(( first + i * per ))
  count=$(( seeds - i * per < per ? seeds - i * per : per ))
  (( count > 0 )) || break
  VELMORA_MODEL_SEEDS=$count VELMORA_MODEL_FIRST_SEED=$start VELMORA_MODEL_ROUNDS=$rounds \
    "$build/tests/model_tst_twoway_model" >"$logs/$i.txt" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
grep -h "^seed \|seeds found faults" "$logs"/*.txt || true
if (( failed )); then
  echo "FAILED: faults found (above)"
  exit 1
fi
echo "$seeds seeds from $first, $rounds runs each: no fault"
