"""Runs one row of rows.py and judges it.

usage: run_row.py GAME ROW_NAME

A row fails on a time-out (its own child, and only it, is ended by its pid), an exit code
other than the row's, a line of standard output that reports a failure (the word FAIL, or
WRITE FAILED), a missing expected line, or a missing or empty expected file. An offscreen row
on a machine without GL is skipped (exit 77).
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

SKIP = 77
FAIL_LINE = re.compile(r"\bFAIL\b|WRITE FAILED")
NO_GL = ("falling back to headless", "no GL")


def command(game, row, work=None):
    """The argument vector of a row's run (game is a list: the program and any prefix);
    "{work}" in an engine option becomes work when given."""
    cmd = list(game)
    if row.get("mode", "headless") == "headless":
        cmd += ["--headless"]
    cmd += ["--fixed-fps", "60"]
    cmd += [fill(a, work) if work is not None else a for a in row.get("engine", [])]
    if "tool" in row:
        cmd += ["--tool", row["tool"]]
    else:
        cmd += ["--scene", row["scene"]]
    return cmd


def fill(text, work):
    return text.replace("{work}", work)


def judge(row, work, code, out, err, timed_out):
    """The reasons a finished run fails its row; empty when it passes."""
    reasons = []
    if timed_out:
        reasons.append("timed out after %ss" % row.get("timeout", 120))
        return reasons
    want = row.get("exit", 0)
    if code != want:
        reasons.append("exit %s, expected %s" % (code, want))
    for line in out.splitlines():
        if FAIL_LINE.search(line):
            reasons.append("reports a failure: " + line)
    lines = (out + "\n" + err).splitlines()
    for expected in row.get("expect", []):
        expected = fill(expected, work)
        if expected.startswith("re:"):
            pattern = re.compile(expected[3:])
            found = any(pattern.fullmatch(l) for l in lines)
        else:
            found = expected in lines
        if not found:
            reasons.append("missing line: " + expected)
    for unwanted in row.get("absent", []):
        unwanted = fill(unwanted, work)
        if unwanted.startswith("re:"):
            pattern = re.compile(unwanted[3:])
            seen = [l for l in lines if pattern.fullmatch(l)]
        else:
            seen = [l for l in lines if l == unwanted]
        if seen:
            reasons.append("unwanted line: " + seen[0])
    for path in row.get("files", []):
        path = fill(path, work)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            reasons.append("no file: " + path)
        else:
            with open(path, "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    reasons.append("not a PNG: " + path)
    return reasons


def prepare(row, work):
    """What the row asks to find in its folder before the run: the folders of "dirs" (the
    developer capture folder, which the capture scenes expect to exist) and the files of
    "fixtures" (path: a glb_fixture shape, such as model files under a scratch data root)."""
    import glb_fixture

    for d in row.get("dirs", []):
        os.makedirs(fill(d, work), exist_ok=True)
    for path, shape in row.get("fixtures", {}).items():
        path = fill(path, work)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(glb_fixture.make(shape))


def run_row(game, row, keep=None):
    """Runs the row in a fresh temporary user folder. Returns (status, reasons, out):
    status is "pass", "fail" or "skip"."""
    with tempfile.TemporaryDirectory(prefix="vx_dev_") as work:
        env = dict(os.environ)
        env["VOXMERION_USER_DIR"] = work
        env["ALSOFT_DRIVERS"] = "null"
        if row.get("mode", "headless") == "offscreen":
            env["SDL_VIDEODRIVER"] = "offscreen"
            # The GL driver is unloaded before the leak check, which then cannot name its
            # frames; leaks are checked by the headless runs.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        prepare(row, work)
        cmd = command(game, row, work)
        args = [fill(a, work) for a in row.get("args", [])]
        if args:
            cmd += ["--"] + args
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                text=True, errors="replace")
        timed_out = False
        try:
            out, err = proc.communicate(timeout=row.get("timeout", 120))
        except subprocess.TimeoutExpired:
            timed_out = True
            proc.kill()  # this row's child alone, by its pid
            out, err = proc.communicate()
        if row.get("mode") == "offscreen" and any(s in out + err for s in NO_GL):
            return "skip", ["no GL here"], out + err
        reasons = judge(row, work, proc.returncode, out, err, timed_out)
        if keep is not None:
            keep(work)
        return ("fail" if reasons else "pass"), reasons, out + err


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import rows

    row = rows.by_name(argv[2])
    if row is None:
        print("no row '%s'" % argv[2])
        return 2
    status, reasons, out = run_row([argv[1]], row)
    sys.stdout.write(out)
    if status == "skip":
        print("skipped: " + "; ".join(reasons))
        return SKIP
    for r in reasons:
        print("ROW FAILED: " + r)
    return 0 if status == "pass" else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
