#!/bin/sh
# Scores the reading engine on the public corpus through the server itself,
# then ZXingReader -noscale on the same images, back to back, and prints both
# summaries with the ratio of the median times per image.
#   bench/score_corpus.sh [SERVER] [-- extra score.py options]
# SERVER defaults to build/mcp-server; the corpus is ../shared/bench (or
# $BENCH_DIR). Reports go to $OUT (default /tmp/score-*.txt and .json).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
server=${1:-$here/build/mcp-server}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
bench=${BENCH_DIR:-$here/../shared/bench}
out=${OUT:-/tmp/score}
case $server in /*) ;; *) server=$PWD/$server ;; esac

# The per-image command is the shell that score.py starts anyway: it writes
# the three requests as a here-document and puts the server in its own
# place, so the measured time is the server's start-up and reading, as for
# ZXingReader. score.py passes the image path shell-quoted; the assignment
# unquotes it. Corpus paths hold no double quote or backslash, so they go
# into the JSON string as they are.
ours=$(cat <<CMD
i={image}; case \$i in /*) ;; *) i=\$PWD/\$i ;; esac; exec '$server' 2>/dev/null <<EOF
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"decode_barcode","arguments":{"path":"\$i"}}}
EOF
CMD
)

cd "$bench"
python3 score.py samples/manifest.json --format jsonl --cmd "$ours" \
    --json "$out-ours.json" "$@" >"$out-ours.txt"
python3 score.py samples/manifest.json --format zxing --convert webp \
    --cmd 'ZXingReader -noscale {image}' --json "$out-zxing.json" "$@" >"$out-zxing.txt"
o=$(tail -n 1 "$out-ours.txt")
z=$(tail -n 1 "$out-zxing.txt")
echo "server:      $o"
echo "ZXingReader: $z"
python3 -c '
import sys
def median(line):
    return float(line.rsplit("median_ms=", 1)[1])
o, z = median(sys.argv[1]), median(sys.argv[2])
print("median ratio: %.2f" % (o / z))
' "$o" "$z"
