#!/usr/bin/env bash
# Runs every benchmark binary of a benchmark build.
set -euo pipefail
dir=${1:-build-bench}
status=0
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
echo "== stdio calls"
node bench/stdio_calls.mjs "${SERVER:-$dir/mcp-server}" "${CALLS:-10000}" || status=1
exit $status
