#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a few seconds.
set -euo pipefail
dir=${1:-build-fuzz}
seconds=${2:-30}
status=0
for f in "$dir"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="fuzz/corpus/$(basename "$f")"
  mkdir -p "$dir/corpus/$(basename "$f")"
  echo "== $(basename "$f") for ${seconds}s"
  "$f" -max_total_time="$seconds" -rss_limit_mb=4096 "$dir/corpus/$(basename "$f")" $( [ -d "$corpus" ] && echo "$corpus" ) || status=1
done
exit $status
