#!/usr/bin/env python3
"""vesmark-cli --jsonl on eight threads writes what one thread writes.

Usage: batch_threads_test.py VESMARK_CLI  (replays: $VESMARK_REPLAYS)
Under ThreadSanitizer a race ends the program with an error, which fails this.
"""
import os
import subprocess
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    replays = os.environ.get("VESMARK_REPLAYS", "")
    if not os.path.isdir(replays):
        print("skipped: no real replays (VESMARK_REPLAYS)")
        return
    missing = os.path.join(replays, "no-such-replay.w3g")
    results = []
    for jobs in ("1", "8"):
        args = [sys.argv[1], "--jsonl", "--summary", "--jobs", jobs, replays, missing, replays]
        result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=500)
        if result.returncode != 1 or result.stderr:
            sys.exit("%s: exit %d, stderr:\n%s" % (" ".join(args), result.returncode, result.stderr.decode()[-4000:]))
        results.append(result.stdout)
    lines = results[0].count(b"\n")
    if results[0] != results[1]:
        sys.exit("eight jobs wrote other lines than one")
    print("%d lines, the same on one and on eight threads" % lines)


if __name__ == "__main__":
    main()
