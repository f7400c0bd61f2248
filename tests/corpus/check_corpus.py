"""Reads the synthetic corpus through the server and checks per-folder recall.

    python3 tests/corpus/check_corpus.py --server build/mcp-server [IMAGES]

IMAGES is the folder written by make_corpus.mjs (default: images beside this
file). Each folder's recall must reach its threshold in thresholds.json, and
the images without a code must stay clean. Exit status 1 when one does not.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.normpath(os.path.join(HERE, '..', '..', '..', 'shared', 'bench'))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--server', required=True)
    ap.add_argument('--bench', default=BENCH, help='folder with score.py and mcp_decode.py')
    ap.add_argument('images', nargs='?', default=os.path.join(HERE, 'images'))
    args = ap.parse_args()
    with open(os.path.join(HERE, 'thresholds.json')) as f:
        thresholds = json.load(f)
    server = os.path.abspath(args.server)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'result.json')
        cmd = f'python3 {os.path.join(args.bench, "mcp_decode.py")} --server {server} {{image}}'
        subprocess.run([sys.executable, os.path.join(args.bench, 'score.py'),
                        os.path.join(args.images, 'manifest.json'), '--format', 'jsonl',
                        '--cmd', cmd, '--json', out, '--verbose'], check=True)
        with open(out) as f:
            summary = json.load(f)['summary']
    failed = False
    for folder, want in sorted(thresholds.items()):
        got = summary['per_folder'].get(folder)
        if got is None:
            print(f'{folder}: missing from the corpus')
            failed = True
            continue
        recall = 100.0 * got['found'] / got['expected'] if got['expected'] else 100.0
        ok = recall >= want['min_recall'] and got['false_pos'] <= want.get('max_false_pos', 0)
        print(f'{folder:12s} recall {recall:5.1f}% (min {want["min_recall"]}%) '
              f'false_pos {got["false_pos"]} {"ok" if ok else "FAIL"}')
        failed |= not ok
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
