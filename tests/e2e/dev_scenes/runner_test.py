"""The runner's own test: stub runs through the fake game, each failing its row for its reason,
and a good one passing."""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import rows  # noqa: E402
import run_row  # noqa: E402

GAME = [sys.executable, os.path.join(HERE, "fake_game.py")]


def row(scene, **kw):
    r = {"name": scene, "scene": "scenes/dev/" + scene, "mode": "headless", "timeout": 30,
         "expect": ["STUB DONE"]}
    r.update(kw)
    return r


CASES = [
    # (row, status, a word of the reason)
    (row("stub_ok"), "pass", None),
    (row("stub_ok", expect=["re:STUB D.NE"]), "pass", None),
    (row("stub_fail"), "fail", "reports a failure"),
    (row("stub_write_failed"), "fail", "reports a failure"),
    (row("stub_silent"), "fail", "missing line"),
    (row("stub_exit3"), "fail", "exit 3"),
    (row("stub_exit3", exit=3), "pass", None),
    (row("stub_ok", files=["{work}/none.png"]), "fail", "no file"),
    (row("stub_hang", timeout=2), "fail", "timed out"),
    (row("stub_ok", absent=["re:STUB D.*"]), "fail", "unwanted line"),
    (row("stub_ok", absent=["STUB GONE"]), "pass", None),
    # Engine options go before the scene's own arguments.
    (row("stub_ok", engine=["--no-native"]), "pass", None),
    # Folders and model files the row puts in place before the run.
    (row("stub_needs"), "fail", "missing line"),
    (row("stub_needs", dirs=["{work}/captures"],
         fixtures={"{work}/data/models/k_skel.glb": "box:2,2,2"}), "pass", None),
]


def main():
    bad = []
    for r, want, why in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            pid_file = os.path.join(tmp, "pid")
            os.environ["FAKE_PID_FILE"] = pid_file
            status, reasons, out = run_row.run_row(GAME, r)
            label = "%s %s" % (r["scene"], {k: v for k, v in r.items() if k in ("exit", "files", "expect")})
            if status != want:
                bad.append("%s: %s, expected %s (%s)" % (label, status, want, reasons))
            elif why and not any(why in x for x in reasons):
                bad.append("%s: failed for %s, expected '%s'" % (label, reasons, why))
            if r["scene"].endswith("stub_hang") and os.path.exists(pid_file):
                pid = int(open(pid_file).read())
                try:
                    os.kill(pid, 0)
                    alive = True
                except ProcessLookupError:
                    alive = False
                if alive:
                    bad.append("the hung child %d was not ended" % pid)
    # The table itself: names are unique and every row names a scene or a tool.
    names = [r["name"] for r in rows.ROWS]
    if len(names) != len(set(names)):
        bad.append("row names repeat")
    for r in rows.ROWS:
        if ("scene" in r) == ("tool" in r):
            bad.append("row %s must name one scene or one tool" % r["name"])
    for b in bad:
        print("FAILED: " + b)
    print("runner: %d cases, %d bad" % (len(CASES), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
