"""The self-checks' rows judged against what the scenes print when their rules hold, and when
each rule is broken: every row must pass the first and fail each of the others. The scenes that
print values rather than a verdict are failed only by their rows, so these cases are where
their checks are shown to bite."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import rows  # noqa: E402
import run_row  # noqa: E402

DASH = "\u2014"
MOVE = "  (waypoint is +Z 3000 " + DASH + " z should climb toward it)"

GOOD = {
    "bolt_hit_test": ["BOLT_HIT_TEST hp_before=310.0 hp_after=-999.0 dead=true bolts_left=0 -> PASS"],
    "flare_test": ["  [setup] missile locked on player OK",
                   "  TEST1 PASS: dropping a flare broke the incoming missile's lock",
                   "  TEST2 PASS: missile passing within the trail bubble lost lock",
                   "FLARE_TEST RESULT passed=2 failed=0"],
    "loadout_test": [
        "LT default(starters) prim=[pulse_cannon, pulse_cannon] sec=[missile_heat]",
        "LT after-reward prim=[heavy_blaster, pulse_cannon] sec=[missile_aspect]  "
        "(expect heavy_blaster in a gun slot, missile_aspect in a missile slot)",
        "LT assault prim=[heavy_blaster, mass_driver, pulse_cannon]",
        "LT back-to-interceptor prim=[mass_driver, mass_driver]  (expect the custom mass_driver,mass_driver)",
        "LT after-reset prim=[heavy_blaster, pulse_cannon]  (expect default + heavy_blaster)"],
    "spatial_hash_test": ["SPATIALHASH_TEST trials=4000 hits=68 misses=0 avg_candidates=0.4/240",
                          "SPATIALHASH_TEST: PASS (no missed collisions)"],
    "move_test": ["MOVETEST shipyard nozzles=4 (expect 4)",
                  "MOVETEST f400 pos=(-35, 1, 2)" + MOVE, "MOVETEST f1000 pos=(-40, 2, 245)" + MOVE,
                  "MOVETEST f2000 pos=(-34, 2, 654)" + MOVE, "MOVETEST f2999 pos=(-28, 2, 1062)" + MOVE],
    "mule_diag": ["MULEDIAG WROTE {work}/captures/mule_diag.png",
                  "MULEDIAG pos=(-39, 2, 574) fwd=(0, 0, 1) (travel +Z; fwd should be ~+Z if flying nose-first)",
                  "MULEDIAG engine_glows=4 trails=4"],
    "planet_corot_test": [
        "COROT_A  t=0.32s  planet rotated=0.0792 rad  ship rotated(around axis)=0.0792 rad  ship<->marker gap=0.057 units",
        "COROT_B  t=5.02s  planet rotated=1.2542 rad  ship rotated(around axis)=1.2542 rad  ship<->marker gap=0.905 units",
        "COROT_TEST DONE"],
    "asteroid_test": ["ASTTEST closeup saved, asteroids=1", "ASTTEST after shatter: asteroids=3"],
    "skel_area": ["corvane_bomber MISSING", "terran_bomber MISSING", "corvane_interceptor MISSING",
                  "corvane_fighter MISSING"],
    "lod_px_test": ["LOD_PX  small(1280x720)  frac=0.039 px=28  -> skeleton",
                    "LOD_PX  big(7680x4320)   frac=0.039 px=169  -> DETAILED",
                    "LOD_PX_TEST frac_match=true px_scaled=true small_skeleton=true big_detailed=true "
                    "NEAR=0.05 PX_NEAR=120 => PASS"],
    "lod_probe": ["LODPROBE bomber d=400 tier=NONE vis_tris=36 skel=? med=null",
                  "LODPROBE bomber d=412 tier=NONE vis_tris=36 skel=? med=null",
                  "LODPROBE WROTE {work}/captures/lod_probe.png"],
}

# (row, the line that changes, what it becomes when the rule is broken)
BROKEN = [
    ("bolt_hit_test", 0, "BOLT_HIT_TEST hp_before=310.0 hp_after=310.0 dead=false bolts_left=0 -> FAIL"),
    ("flare_test", 1, "  TEST1 FAIL: missile still locked after flare (homing_target=Player)"),
    ("flare_test", 3, "FLARE_TEST RESULT passed=1 failed=1"),
    ("loadout_test", 1, "LT after-reward prim=[pulse_cannon, pulse_cannon] sec=[missile_heat]  "
                        "(expect heavy_blaster in a gun slot, missile_aspect in a missile slot)"),
    ("loadout_test", 3, "LT back-to-interceptor prim=[heavy_blaster, pulse_cannon]  "
                        "(expect the custom mass_driver,mass_driver)"),
    ("spatial_hash_test", 0, "SPATIALHASH_TEST trials=4000 hits=68 misses=2 avg_candidates=0.4/240"),
    ("spatial_hash_test", 1, "MISS trial=7 item=12 cell=55.0"),
    ("move_test", 0, "MOVETEST shipyard nozzles=0 (expect 4)"),
    ("move_test", 4, "MOVETEST f2999 pos=(-28, 2, -1062)" + MOVE),
    ("mule_diag", 1, "MULEDIAG pos=(-39, 2, 574) fwd=(0, 0, -1) (travel +Z; fwd should be ~+Z if flying nose-first)"),
    ("mule_diag", 2, "MULEDIAG engine_glows=2 trails=4"),
    ("mule_diag", 0, "MULEDIAG WRITE FAILED {work}/captures/mule_diag.png err=5"),
    ("planet_corot_test", 1, "COROT_B  t=5.02s  planet rotated=1.2542 rad  ship rotated(around axis)=0.0000 rad  "
                             "ship<->marker gap=423.100 units"),
    ("asteroid_test", 1, "ASTTEST after shatter: asteroids=1"),
    ("skel_area", 3, "corvane_fighter: tris=0 area=0.0 boxface=0.0 ratio=-1.0000 bbox=(0, 0, 0)"),
    ("lod_px_test", 2, "LOD_PX_TEST frac_match=true px_scaled=true small_skeleton=false big_detailed=true "
                       "NEAR=0.05 PX_NEAR=120 => FAIL"),
    ("lod_probe", 0, "LODPROBE bomber d=400  vis=NULL"),
    ("lod_probe", 0, "LODPROBE bomber d=400 tier=NONE vis_tris=0 skel=? med=null"),
    ("lod_probe", 1, "LODPROBE bomber d=412  vis=NULL"),
    ("lod_probe", 2, "LODPROBE WRITE FAILED {work}/captures/lod_probe.png err=5"),
]


def judged(name, lines):
    row = rows.by_name(name)
    assert row is not None, name
    work = "/tmp/vx_work"
    out = "\n".join(l.replace("{work}", work) for l in lines) + "\n"
    # The pictures are not judged here; a row that asks for files is fed none of them.
    files_free = dict(row, files=[])
    return run_row.judge(files_free, work, 0, out, "", False)


def main():
    failures = []
    for name, lines in GOOD.items():
        reasons = judged(name, lines)
        if reasons:
            failures.append("%s: good output failed: %s" % (name, reasons))
    for name, index, broken in BROKEN:
        lines = list(GOOD[name])
        if name == "spatial_hash_test" and broken.startswith("MISS"):
            lines.insert(0, broken)
        else:
            lines[index] = broken
        if not judged(name, lines):
            failures.append("%s: broken line %d passed: %s" % (name, index, broken))
    for f in failures:
        print(f)
    print("self-check rows: %d good, %d broken, %d wrong" % (len(GOOD), len(BROKEN), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
