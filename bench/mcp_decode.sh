#!/bin/sh
# Reads one image through the server's decode_barcode tool over stdio with no
# interpreter started beside the server, for score.py's per-image timings:
# the measured time is the shell, the server's start-up and the reading.
#   score.py MANIFEST --format jsonl --cmd 'bench/mcp_decode.sh SERVER {image}'
# Prints the server's JSON-RPC lines; score.py takes the codes from the
# tools/call answer (result.structuredContent).
server=$1
case $2 in
/*) image=$2 ;;
*) image=$PWD/$2 ;;
esac
# The path as a JSON string; only paths with a backslash or a double quote
# need escaping (and a process for it). The shell expands $image in the
# here-document once and does not rescan the value.
case $image in
*[\\\"]*) image=$(printf '%s' "$image" | sed 's/\\/\\\\/g; s/"/\\"/g') ;;
esac
# The shell writes a here-document this small itself (no process for it),
# and exec puts the server in the shell's place.
exec "$server" 2>/dev/null <<EOF
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"decode_barcode","arguments":{"path":"$image"}}}
EOF
