#!/usr/bin/env python3
"""Fingerprint of every routine's results over a fixed corpus, to show that a change to
the module leaves every output bit the same, on any build.

    output_identity.py CORPUS_DIR KORCURVE [--runner qemu-i386] [--tps-max-n N]

The corpus covers SPLINE, SPLINEC and SPLINEV (natural, periodic, given slopes and end
derivatives, parametric, weights, 3 to 8 points, smoothing values from 1e-6 to 1e9, the
example data and scripts) and TPSPLINE / TPSPLNEV on small fixtures, with and without a
list of lambda values.  Its input files are written to CORPUS_DIR on the first use and
read from there afterwards, so that every build sees the same input.

Every number a case prints or writes (standard output, standard error, every CSV file it
writes) is read back to its double and the double's 8 bytes are hashed, so the digits a
build chooses to print do not matter, only the value; text is left out, so that wording
changes in the command do not count.  The exit code is hashed too.  The script prints one
SHA-256 per case and one over all cases.

With --tps-max-n N (N >= 50) it then runs bench/tps_identity.py on the same command with
--max-n N, which adds the larger thin-plate corpus (its own cases and total).
"""
import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")

SMALL_DATA = {
    "p3.csv": "x,y\n0,0\n1,1\n2,0\n",
    "p4.csv": "x,y\n0,0\n1,1\n2,0\n3,2\n",
    "p5.csv": "x,y\n0,0\n1,1\n2,0\n3,2\n4,0\n",
    "p6.csv": "x,y\n0,0.5\n0.7,1\n1.1,-0.2\n2.5,2\n3,0\n4.2,0.3\n",
    "p7.csv": "x,y\n0,0\n1,1\n2,0\n3,2\n4,0\n5,1\n6,0\n",
    "p8.csv": "x,y\n0,0\n1,1\n2,0\n3,2\n4,0\n5,1\n6,3\n7,0\n",
    "w.csv": "x,y,w\n0,0,1\n1,1,2\n2,0,1\n3,2,0.5\n4,0,1\n5,1,3\n6,3,1\n7,0,1\n",
    # Repeated abscissae (merged into weighted means) and unsorted rows.
    "rep.csv": "x,y\n3,1\n0,0\n1,2\n1,0\n2,1\n3,3\n4,0\n0.5,0.25\n",
    "grid.csv": "t\n-0.5\n0\n0.3\n1.7\n2.2\n3.9\n7\n",
    "tx3.csv": "0,0\n1,0\n0,1\n1,1\n0.5,0.5\n0.2,0.8\n0.7,0.1\n",
    "ty3.csv": "1\n2\n0\n3\n1\n2\n5\n",
    "tx1.csv": "0\n1\n2\n3\n4\n5\n6\n",
    "tx3r.csv": "0,0\n1,0\n0,1\n1,1\n0.5,0.5\n1,0\n0.2,0.8\n0.5,0.5\n0.7,0.1\n",
    "ty3r.csv": "1\n2\n0\n3\n1\n2.5\n2\n1.5\n5\n",
    "tnew.csv": "0.1,0.1\n0.9,0.4\n0.5,0.5\n2,-1\n",
}

SMOOTHING = ["1e-6", "0.01", "1", "100", "1e4", "1e6", "1e8", "1e9"]
SMALL_FILES = ["p3.csv", "p4.csv", "p5.csv", "p6.csv", "p7.csv", "p8.csv", "w.csv", "rep.csv"]
LAMBDA_GRID = "-4,-3.5,-3,-2.5,-2,-1.5,-1,-0.5,0,0.5,1"


def cases():
    """(name, arguments) in a fixed order; {ex} is the examples folder, {out} the case's
    output folder, {c} the corpus folder; a name given as 'after:NAME' reuses NAME's output
    folder (for SPLINEV and TPSPLNEV on coefficients written by an earlier case)."""
    out = []
    add = lambda name, *args: out.append((name, list(args)))
    add("noisy_smooth", "spline", "{ex}/noisy.csv", "--smooth", "0.3", "--nout", "101", "--out", "{out}/f.csv")
    add("noisy_delta", "spline", "{ex}/noisy.csv", "--delta", "0.25")
    add("closed_smooth", "spline", "{ex}/closed_curve.csv", "--smooth", "0.01", "--type", "periodic,parametric")
    add("closed_coeff", "splinec", "{ex}/closed_curve.csv", "--type", "periodic,parametric", "--nout", "200",
        "--out", "{out}/f.csv", "--coeff", "{out}/c.csv", "--ends", "{out}/e.csv")
    add("noisy_slopes", "splinec", "{ex}/noisy.csv", "--smooth", "0.5", "--slope", "30,-20",
        "--coeff", "{out}/c.csv", "--ends", "{out}/e.csv")
    add("noisy_at_data", "splinec", "{ex}/noisy.csv", "--smooth", "0.3", "--at-data", "--coeff", "{out}/c.csv")
    add("closed_eval_nout", "splinev", "{c}/closed_coeff.out/c.csv", "--nout", "9")
    add("closed_eval_grid", "splinev", "{c}/closed_coeff.out/c.csv", "--grid", "{c}/grid.csv")
    add("slopes_eval_delta", "splinev", "{c}/noisy_slopes.out/c.csv", "--delta", "0.3")
    add("slopes_eval_grid", "splinev", "{c}/noisy_slopes.out/c.csv", "--grid", "{c}/grid.csv")
    for s in SMOOTHING:
        for f in SMALL_FILES:
            stem = f[:-4]
            for kind, extra in (("periodic", ["--type", "periodic"]), ("natural", []),
                                ("slopes", ["--slope", "10,-30"]),
                                ("periodic_param", ["--type", "periodic,parametric"]),
                                ("zero_param", ["--type", "zero,parametric"])):
                add("%s_%s_s%s" % (stem, kind, s), "splinec", "{c}/" + f, "--smooth", s, "--nout", "23", *extra,
                    "--coeff", "{out}/c.csv", "--ends", "{out}/e.csv")
    for f in SMALL_FILES:
        stem = f[:-4]
        add(stem + "_interp_periodic_param", "splinec", "{c}/" + f, "--type", "periodic,parametric", "--nout", "23",
            "--coeff", "{out}/c.csv", "--ends", "{out}/e.csv")
        add(stem + "_interp", "splinec", "{c}/" + f, "--nout", "23", "--coeff", "{out}/c.csv", "--ends", "{out}/e.csv")
        add(stem + "_interp_slopes_param", "splinec", "{c}/" + f, "--slope", "45,400", "--type", "zero,parametric",
            "--nout", "23", "--coeff", "{out}/c.csv", "--ends", "{out}/e.csv")
        add(stem + "_interp_derivatives", "splinec", "{c}/" + f, "--end-derivatives", "0.5,-2", "--nout", "23",
            "--coeff", "{out}/c.csv")
        add(stem + "_interp_periodic", "spline", "{c}/" + f, "--type", "periodic", "--delta", "0.1")
        add(stem + "_eval", "splinev", "{c}/%s_interp.out/c.csv" % stem, "--grid", "{c}/grid.csv")
        add(stem + "_eval_param", "splinev", "{c}/%s_interp_slopes_param.out/c.csv" % stem, "--nout", "17")
    add("tps_surface_grid", "tpspline", "{ex}/surface_x.csv", "{ex}/surface_y.csv", "--lambda=" + LAMBDA_GRID,
        "--coef", "{out}/coef.csv", "--leverage", "{out}/lev.csv", "--gcv", "{out}/gcv.csv",
        "--summary", "{out}/summary.csv", "--fitted", "{out}/fit.csv")
    add("tps_surface_search", "tpspline", "{ex}/surface_x.csv", "{ex}/surface_y.csv", "--coef", "{out}/coef.csv",
        "--summary", "{out}/summary.csv")
    add("tps_surface_eval", "tpsplnev", "{ex}/surface_x.csv", "{ex}/surface_x.csv",
        "{c}/tps_surface_grid.out/coef.csv")
    add("tps_d2", "tpspline", "{c}/tx3.csv", "{c}/ty3.csv", "--coef", "{out}/k.csv", "--leverage", "{out}/l.csv",
        "--gcv", "{out}/g.csv", "--summary", "{out}/s.csv")
    add("tps_d2_repeats", "tpspline", "{c}/tx3r.csv", "{c}/ty3r.csv", "--coef", "{out}/k.csv",
        "--leverage", "{out}/l.csv", "--gcv", "{out}/g.csv", "--summary", "{out}/s.csv")
    add("tps_d1", "tpspline", "{c}/tx1.csv", "{c}/ty3.csv", "--coef", "{out}/k.csv", "--leverage", "{out}/l.csv",
        "--gcv", "{out}/g.csv", "--summary", "{out}/s.csv")
    add("tps_d1_lambda", "tpspline", "{c}/tx1.csv", "{c}/ty3.csv", "--lambda=-2,0,2", "--coef", "{out}/k.csv",
        "--gcv", "{out}/g.csv", "--summary", "{out}/s.csv")
    add("tps_d2_eval", "tpsplnev", "{c}/tnew.csv", "{c}/tx3.csv", "{c}/tps_d2.out/k.csv")
    add("tps_d2_eval_self", "tpsplnev", "{c}/tx3.csv", "{c}/tx3.csv", "{c}/tps_d2.out/k.csv")
    for script in ("smoothing", "closed_curve", "surface"):
        add("script_" + script, "run", "{ex}/%s.kor" % script)
    return out


NUMBER = re.compile(r"[^\s,;:=()\[\]{}|\"]+")


def hash_numbers(digest, text):
    """Each number in the text, as the 8 bytes of its double; a line break after each line
    that holds one."""
    for line in text.splitlines():
        found = False
        for token in NUMBER.findall(line):
            try:
                value = float(token)
            except ValueError:
                continue
            digest.update(struct.pack("<d", value))
            found = True
        if found:
            digest.update(b"\n")


def run_case(corpus, command, runner, name, arguments):
    case_dir = os.path.join(corpus, name + ".out")
    shutil.rmtree(case_dir, ignore_errors=True)
    os.makedirs(case_dir)
    words = [a.format(ex=os.path.abspath(EXAMPLES), out=case_dir, c=corpus) for a in arguments]
    # Scripts read and write files beside them: run them from a copy of the examples folder.
    cwd = case_dir
    if words[0] == "run":
        for entry in os.listdir(EXAMPLES):
            shutil.copy(os.path.join(EXAMPLES, entry), case_dir)
        words[1] = os.path.join(case_dir, os.path.basename(words[1]))
    before = set(os.listdir(case_dir))
    result = subprocess.run(runner + [command] + words, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    digest = hashlib.sha256()
    digest.update(b"code %d\n" % result.returncode)
    digest.update(b"stdout\n")
    hash_numbers(digest, result.stdout.decode(errors="replace"))
    digest.update(b"stderr\n")
    hash_numbers(digest, result.stderr.decode(errors="replace"))
    for entry in sorted(os.listdir(case_dir)):
        if entry in before or not entry.endswith(".csv"):
            continue
        digest.update(entry.encode() + b"\n")
        with open(os.path.join(case_dir, entry)) as f:
            hash_numbers(digest, f.read())
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus")
    parser.add_argument("korcurve")
    parser.add_argument("--runner", default="")
    parser.add_argument("--tps-max-n", type=int, default=0)
    options = parser.parse_args()
    corpus = os.path.abspath(options.corpus)
    command = os.path.abspath(options.korcurve)
    os.makedirs(corpus, exist_ok=True)
    for name, text in SMALL_DATA.items():
        path = os.path.join(corpus, name)
        if not os.path.exists(path):
            with open(path, "w") as f:
                f.write(text)
    runner = options.runner.split()
    total = hashlib.sha256()
    count = 0
    for name, arguments in cases():
        digest = run_case(corpus, command, runner, name, arguments)
        print("%-40s %s" % (name, digest), flush=True)
        total.update(digest.encode())
        count += 1
    print("%-40s %s" % ("all (%d cases)" % count, total.hexdigest()), flush=True)
    if options.tps_max_n >= 50:
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tps_identity.py")
        tps = [sys.executable, script, os.path.join(corpus, "tps"), command, "--max-n", str(options.tps_max_n)]
        if options.runner:
            tps += ["--runner", options.runner]
        return subprocess.run(tps).returncode
    return 0


if __name__ == "__main__":
    sys.exit(main())
