#!/usr/bin/env python3
"""Fingerprint of TPSPLINE's results over a fixed corpus, to show that a change to the
thin-plate numerics leaves every output bit the same, on any build.

    tps_identity.py CORPUS_DIR KORCURVE [--runner qemu-i386] [--max-n N] [--min-n N]

The corpus (design matrices and responses for n = 50 ... 2000, d = 1, 2, 3, with and
without repeated design points, some with a list of lambda values) is written to
CORPUS_DIR on the first use and read from there afterwards, so that every build sees
the same input files.  For each case the command writes the fitted values,
coefficients, leverages, GCV scores and summary to CSV; the script reads every number
back to its double and hashes the double's 8 bytes (so the digits a build chooses to
print do not matter, only the value), labels as text; header lines and, in the GCV
file, any column before the score are left out, so that builds of the command that
differ in those still compare.  It prints one SHA-256 per case and one over all
cases.  --max-n leaves out the larger cases (for slow emulated builds) and --min-n the
smaller; compare the per-case lines then.
"""
import argparse
import hashlib
import math
import os
import random
import struct
import subprocess
import sys

SIZES = [50, 200, 500, 1000, 2000]
DIMENSIONS = [1, 2, 3]


def case_names():
    for n in SIZES:
        for d in DIMENSIONS:
            for repeats in (False, True):
                yield n, d, repeats


def case_id(n, d, repeats):
    return "n%d_d%d_%s" % (n, d, "rep" if repeats else "uniq")


def write_case(directory, n, d, repeats):
    rng = random.Random(1000003 * n + 101 * d + (7 if repeats else 0))
    if repeats:
        # About n/2 unique points, each observed one to three times, in random order;
        # a few points also repeat within 1e-15 (merged by the tolerance).
        unique = [[rng.random() for _ in range(d)] for _ in range(max(n // 2, d + 3))]
        rows = []
        while len(rows) < n:
            point = unique[rng.randrange(len(unique))]
            if rng.random() < 0.05:
                point = [point[0] * (1 + 1e-15)] + point[1:]
            rows.append(list(point))
        rng.shuffle(rows)
    else:
        rows = [[rng.random() for _ in range(d)] for _ in range(n)]
    y = [math.sin(3 * r[0]) + (math.cos(2 * r[1]) if d > 1 else 0.0) +
         0.2 * (rng.random() - 0.5) for r in rows]
    with open(os.path.join(directory, case_id(n, d, repeats) + "_x.csv"), "w") as f:
        for r in rows:
            f.write(",".join(repr(v) for v in r) + "\n")
    with open(os.path.join(directory, case_id(n, d, repeats) + "_y.csv"), "w") as f:
        for v in y:
            f.write(repr(v) + "\n")


def ensure_corpus(directory):
    os.makedirs(directory, exist_ok=True)
    for n, d, repeats in case_names():
        name = os.path.join(directory, case_id(n, d, repeats) + "_x.csv")
        if not os.path.exists(name):
            write_case(directory, n, d, repeats)


def run_case(directory, command, runner, n, d, repeats):
    base = os.path.join(directory, case_id(n, d, repeats))
    out = base + ".out"
    os.makedirs(out, exist_ok=True)
    files = ["fitted", "coef", "leverage", "gcv", "summary"]
    args = runner + [command, "tpspline", base + "_x.csv", base + "_y.csv"]
    for name in files:
        args += ["--" + name, os.path.join(out, name + ".csv")]
    # A table of GCV scores for every other case; the rest run the search.
    if (n + d + (1 if repeats else 0)) % 2 == 0:
        args += ["--lambda", "-3,-2.5,-2,-1.5,-1,-0.5,0"]
    result = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    digest = hashlib.sha256()
    digest.update(b"code %d\n" % result.returncode)
    for name in files:
        path = os.path.join(out, name + ".csv")
        digest.update(name.encode() + b"\n")
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    fields = line.rstrip("\n").split(",")
                    values = []
                    for field in fields:
                        try:
                            values.append(struct.pack("<d", float(field)))
                        except ValueError:
                            values.append(None)
                    if all(v is None for v in values):
                        continue  # a header
                    if name == "gcv":
                        values = values[-1:]  # the score; a leading column is its lambda
                    for field, value in zip(fields, values):
                        digest.update(value if value is not None else b"|" + field.encode() + b"|")
                    digest.update(b"\n")
            os.remove(path)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus")
    parser.add_argument("korcurve")
    parser.add_argument("--runner", default="")
    parser.add_argument("--max-n", type=int, default=max(SIZES))
    parser.add_argument("--min-n", type=int, default=min(SIZES))
    options = parser.parse_args()
    ensure_corpus(options.corpus)
    runner = options.runner.split()
    total = hashlib.sha256()
    for n, d, repeats in case_names():
        if n > options.max_n or n < options.min_n:
            continue
        digest = run_case(options.corpus, options.korcurve, runner, n, d, repeats)
        print("%-16s %s" % (case_id(n, d, repeats), digest), flush=True)
        total.update(digest.encode())
    print("%-16s %s" % ("all (%d <= n <= %d)" % (options.min_n, options.max_n), total.hexdigest()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
