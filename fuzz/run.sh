#!/usr/bin/env bash
# Runs every fuzz target for a while, starting from its committed corpus (corpus/<target>/), and stops at
# the first crash, sanitizer finding or mismatch with the reference; prints each target's executions.
# Usage: fuzz/run.sh <folder of the built targets> [seconds per target, 30]
# New inputs the fuzzer finds go to <folder>/fuzz-work/<target>/corpus/, the input of a failure beside
# its log there; the committed corpus is only read.
set -euo pipefail
bin=$(cd "$1" && pwd)
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)

# Each target with the longest input its layout needs.
targets=(fuzz_numbers:128 fuzz_search_entry:512 fuzz_find_pattern:4096 fuzz_byte_model:4096)
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  work=$bin/fuzz-work/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if ! "$bin/$target" -max_total_time="$seconds" -max_len="${entry##*:}" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$work/" "$work/corpus" "$here/corpus/$target" >"$work/log" 2>&1; then
    tail -n 80 "$work/log"
    echo "$target: FAILED; the input that fails is in $work/ (replay: $bin/$target <that file>)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  echo "$target: ${runs:-?} executions in ${seconds} s, no failure"
done
