"""The developer scenes' runs: one row per run, one CTest test per row.

A row names a scene (started with --scene) or a tool (started with --tool), any further
engine options ("engine", before "--"), the user arguments after "--", how it runs ("headless": the null renderer; "offscreen": the real GL
renderer without a display), a time-out in seconds, the exit code it must end with (0 unless
given), the lines it must print ("expect") and those it must not ("absent"): exact lines, or
regular expressions after "re:" that match a whole line. "{work}"
in an argument (engine options included), a line or a file stands for the row's own temporary folder, which is also its
user folder. "files" lists the PNG files the run must leave.

The scenes report on standard output and exit 0 whatever they found; the runner turns what
they print into the verdict (run_row.py).
"""

ROWS = [
    {
        "name": "splash_shot_headless",
        "scene": "scenes/dev/splash_shot",
        "args": ["shot", "frames=120", "out={work}/splash.png"],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:DevShot: saved {work}/splash\.png err=0 FPS=\S+"],
        "files": ["{work}/splash.png"],
    },
    {
        "name": "splash_shot_offscreen",
        "scene": "scenes/dev/splash_shot",
        "args": ["shot", "frames=120", "out={work}/splash.png"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": [r"re:DevShot: saved {work}/splash\.png err=0 FPS=\S+"],
        "files": ["{work}/splash.png"],
    },
    # The stress scenes run until closed: the engine ends them after four simulated seconds,
    # past the first profiling period, whose lines name the batch calls' sections only when
    # the native library flies the swarm.
    {
        "name": "swarm_native",
        "scene": "scenes/dev/swarm",
        "engine": ["--quit-after", "240"],
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:\[PERF\] PROF .*\bnai=.*", r"re:\[PERF\] PROF .*\bnflt=.*",
                   r"re:\[PERF\] PROF .*\bncol=.*"],
    },
    {
        "name": "swarm_no_native",
        "scene": "scenes/dev/swarm",
        "engine": ["--quit-after", "240", "--no-native"],
        "args": [],
        "mode": "headless",
        "timeout": 180,
        "expect": [r"re:\[PERF\] PROF .*"],
        "absent": [r"re:.*\bnai=.*"],
    },
    {
        "name": "swarm_shot",
        "scene": "scenes/dev/swarm",
        "args": ["shot", "frames=240", "out={work}/swarm.png"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": [r"re:DevShot: saved {work}/swarm\.png err=0 FPS=\S+"],
        "files": ["{work}/swarm.png"],
    },
    {
        "name": "mass_render_headless",
        "scene": "scenes/dev/mass_render_test",
        "engine": ["--quit-after", "120"],
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": [],
    },
    {
        "name": "mass_render_shot",
        "scene": "scenes/dev/mass_render_test",
        "args": ["shot", "frames=120", "out={work}/mass.png"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": [r"re:DevShot: saved {work}/mass\.png err=0 FPS=\S+"],
        "files": ["{work}/mass.png"],
    },
    # The rig and layout generators, each with its data root in the row's own folder (an
    # empty copy of the data: the repository packs no model files), so nothing is written into
    # the source tree. tests/e2e/rig_generators.sh runs them twice, into a folder that is a file,
    # and against the committed rigs.
    {
        "name": "make_ship_rigs",
        "scene": "scenes/dev/make_ship_rigs",
        "engine": ["--path", "{work}"],
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["RIG interceptor -> ok", "RIG assault -> ok", "RIG heavy -> ok",
                   "RIG bomber -> ok", "RIGS DONE"],
        "absent": [r"re:.*SAVE ERR.*", r"re:.*pack FAILED"],
    },
    {
        "name": "make_shipyard_rig",
        "scene": "scenes/dev/make_shipyard_rig",
        "engine": ["--path", "{work}"],
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["SHIPYARD_RIG -> ok", "SHIPYARD_RIG done"],
    },
    {
        "name": "make_capital_rigs",
        "scene": "scenes/dev/make_capital_rigs",
        "engine": ["--path", "{work}"],
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["CAPRIG terran_corvette -> ok (5 markers)",
                   "CAPRIG corvane_corvette -> ok (5 markers)",
                   "CAPRIG terran_mothership -> ok (10 markers)",
                   "CAPRIG corvane_mothership -> ok (10 markers)", "CAPRIGS DONE"],
    },
    {
        "name": "make_dock_scene",
        "scene": "scenes/dev/make_dock_scene",
        "engine": ["--path", "{work}"],
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["DOCK_LAYOUT -> ok",
                   r"re:DOCK_POSE local pos=\(-?\d+, -?\d+, -?\d+\) yaw=180",
                   r"re:M01_WORLD_DOCK pos=\(-?\d+, -?\d+, -?\d+\) yaw=180   \(paste into m01 dock 'to'\)",
                   r"re:STATION aabb minZ=-?\d+  MULE noseZ\(before\)=-?\d+  overlap=25"],
    },
    # The benchmarks and probes end themselves; their figures vary, their lines' form does not.
    {
        "name": "asteroid_bench_headless",
        "scene": "scenes/dev/asteroid_bench",
        "args": ["count=300", "mode=lite"],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:BENCH mode=lite count=300 avg=\d+\.\d\dms fps=\d+\.\d"],
    },
    {
        "name": "asteroid_bench_offscreen",
        "scene": "scenes/dev/asteroid_bench",
        "args": ["count=x"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": [r"re:BENCH mode=full count=0 avg=\d+\.\d\dms fps=\d+\.\d"],
    },
    {
        "name": "bolt_load_probe",
        "scene": "scenes/dev/bolt_load_probe",
        "args": [],
        "mode": "headless",
        "timeout": 180,
        "expect": [r"re:BOLT_LOAD skip=none          bolts=\d+ phys=\d+\.\d\dms/frame "
                   r"phys_per_bolt=\d+\.\d\dus"],
    },
    {
        "name": "bolt_load_probe_skip",
        "scene": "scenes/dev/bolt_load_probe",
        "args": ["boltskip=all"],
        "mode": "headless",
        "timeout": 180,
        "expect": [r"re:BOLT_LOAD skip=boltskip=all  bolts=\d+ phys=\S+ phys_per_bolt=\S+"],
    },
    {
        "name": "freeze_probe",
        "scene": "scenes/dev/freeze_probe",
        "args": ["frames=120"],
        "mode": "headless",
        "timeout": 180,
        "expect": [r"re:FREEZE_PROBE_DONE lines=\d+"],
        "absent": [r"re:FREEZE_PROBE WRITE FAILED.*"],
    },
    {
        "name": "bullet_arch_probe_area",
        "tool": "bullet_arch_probe",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:BULLET_ARCH mode=area N=1000  move_loop=\S+us/frame \(\S+us/obj\)  "
                   r"TIME_PHYSICS_PROCESS=\S+ms/frame"],
    },
    {
        "name": "bullet_arch_probe_node",
        "tool": "bullet_arch_probe",
        "args": ["mode=node"],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:BULLET_ARCH mode=node N=1000  .*"],
    },
    {
        "name": "bullet_arch_probe_flat",
        "tool": "bullet_arch_probe",
        "args": ["mode=flat"],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:BULLET_ARCH mode=flat N=1000  .*"],
    },
    {
        "name": "test_native",
        "tool": "test_native",
        "args": [],
        "mode": "headless",
        "timeout": 60,
        "expect": ["NATIVE_OK ping=pong vadd=5"],
    },
    {
        "name": "test_native_missing",
        "tool": "test_native",
        "engine": ["--no-native"],
        "args": [],
        "mode": "headless",
        "timeout": 60,
        "expect": ["NATIVE_MISSING: NativeMath class not registered"],
        "absent": [r"re:NATIVE_OK.*"],
    },
    {
        # The firing bench runs until closed and reports only on its label: a picture of it.
        "name": "firing_bench_shot",
        "scene": "scenes/dev/bench",
        "args": ["shot", "frames=90", "out={work}/bench.png"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": [r"re:DevShot: saved {work}/bench\.png err=0 FPS=\S+"],
        "files": ["{work}/bench.png"],
    },
    {
        "name": "settings_shot_headless",
        "scene": "scenes/dev/settings_shot",
        "args": ["shot", "frames=120", "out={work}/settings.png"],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:DevShot: saved {work}/settings\.png err=0 FPS=\S+"],
        "files": ["{work}/settings.png"],
    },
    {
        "name": "settings_shot_offscreen",
        "scene": "scenes/dev/settings_shot",
        "args": ["shot", "frames=120", "out={work}/settings.png"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": [r"re:DevShot: saved {work}/settings\.png err=0 FPS=\S+"],
        "files": ["{work}/settings.png"],
    },
    # Three spots inside a tunnel course drawn by the real renderer: a lamp band, a hall and
    # the vista window with its grate.
    {
        "name": "tunnel_shot_offscreen",
        "scene": "scenes/dev/tunnel_shot",
        "args": ["out={work}/tunnel"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": ["TUNNEL_SHOT lamp {work}/tunnel_lamp.png", "TUNNEL_SHOT hall {work}/tunnel_hall.png",
                   "TUNNEL_SHOT vista {work}/tunnel_vista.png", "TUNNEL_SHOT_DONE"],
        "absent": [r"re:.*WRITE FAILED.*", r"re:TunnelRun: .*"],
        "files": ["{work}/tunnel_lamp.png", "{work}/tunnel_hall.png", "{work}/tunnel_vista.png"],
    },
    # The self-checks: each prints its verdict or its values and exits 0; the rows hold what
    # the game's rules must give (a printed FAIL fails a row by itself).
    {
        "name": "bolt_hit_test",
        "scene": "scenes/dev/bolt_hit_test",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["BOLT_HIT_TEST hp_before=310.0 hp_after=-999.0 dead=true bolts_left=0 -> PASS"],
    },
    {
        "name": "flare_test",
        "scene": "scenes/dev/flare_test",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["  [setup] missile locked on player OK",
                   "  TEST1 PASS: dropping a flare broke the incoming missile's lock",
                   "  TEST2 PASS: missile passing within the trail bubble lost lock",
                   "FLARE_TEST RESULT passed=2 failed=0"],
    },
    {
        "name": "loadout_test",
        "scene": "scenes/dev/loadout_test",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["LT default(starters) prim=[pulse_cannon, pulse_cannon] sec=[missile_heat]",
                   "LT after-reward prim=[heavy_blaster, pulse_cannon] sec=[missile_aspect]  "
                   "(expect heavy_blaster in a gun slot, missile_aspect in a missile slot)",
                   "LT assault prim=[heavy_blaster, mass_driver, pulse_cannon]",
                   "LT back-to-interceptor prim=[mass_driver, mass_driver]  "
                   "(expect the custom mass_driver,mass_driver)",
                   "LT after-reset prim=[heavy_blaster, pulse_cannon]  (expect default + heavy_blaster)"],
    },
    {
        "name": "spatial_hash_test",
        "tool": "spatial_hash_test",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:SPATIALHASH_TEST trials=4000 hits=\d+ misses=0 avg_candidates=\d+\.\d/240",
                   "SPATIALHASH_TEST: PASS (no missed collisions)"],
        "absent": [r"re:MISS .*"],
    },
    {
        # z climbs from line to line (the unit test compares them).
        "name": "move_test",
        "scene": "scenes/dev/move_test",
        "args": [],
        "mode": "headless",
        "timeout": 180,
        "expect": ["MOVETEST shipyard nozzles=4 (expect 4)"] +
                  [r"re:MOVETEST f%d pos=\(-?\d+, -?\d+, \d+\)  \(waypoint is \+Z 3000 — z should "
                   r"climb toward it\)" % f for f in (400, 1000, 2000, 2999)],
    },
    {
        # The flights of mule_diag and planet_corot_test run headless: drawn by a software GL
        # driver every frame they take many minutes. Their pictures are checked by eye.
        "name": "mule_diag",
        "scene": "scenes/dev/mule_diag",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:MULEDIAG pos=\(-?\d+, -?\d+, \d+\) fwd=\(0, 0, 1\) \(travel \+Z; fwd should be "
                   r"~\+Z if flying nose-first\)",
                   "MULEDIAG engine_glows=4 trails=4"],
        "files": ["{work}/captures/mule_diag.png"],
    },
    {
        # The angles' agreement and the gap are checked by the unit test; here the lines.
        "name": "planet_corot_test",
        "scene": "scenes/dev/planet_corot_test",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:COROT_A  t=0\.3\ds  planet rotated=0\.0\d+ rad  ship rotated\(around axis\)=0\.0\d+ rad  "
                   r"ship<->marker gap=[01]\.\d+ units",
                   r"re:COROT_B  t=5\.0\ds  planet rotated=1\.2\d+ rad  ship rotated\(around axis\)=1\.2\d+ rad  "
                   r"ship<->marker gap=[01]\.\d+ units",
                   "COROT_TEST DONE"],
        "files": ["{work}/captures/corot_A.png", "{work}/captures/corot_B.png"],
    },
    {
        "name": "asteroid_test",
        "scene": "scenes/dev/asteroid_test",
        "args": [],
        "mode": "offscreen",
        "timeout": 240,
        "expect": ["ASTTEST closeup saved, asteroids=1", r"re:ASTTEST after shatter: asteroids=[23]"],
        "files": ["{work}/captures/asteroid_closeup.png"],
    },
    {
        "name": "lod_px_test",
        "scene": "scenes/dev/lod_px_test",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["LOD_PX  small(1280x720)  frac=0.039 px=28  -> skeleton",
                   "LOD_PX  big(7680x4320)   frac=0.039 px=169  -> DETAILED",
                   "LOD_PX_TEST frac_match=true px_scaled=true small_skeleton=true big_detailed=true "
                   "NEAR=0.05 PX_NEAR=120 => PASS"],
    },
    {
        # The repository packs no model files: every key reports MISSING.
        "name": "skel_area",
        "scene": "scenes/dev/skel_area",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["corvane_bomber MISSING", "terran_bomber MISSING", "corvane_interceptor MISSING",
                   "corvane_fighter MISSING"],
    },
    {
        # The repository ships no campaign or mission files yet: the start-up default (the
        # unit test runs it on a data root of its own).
        "name": "m21_loadout_test",
        "scene": "scenes/dev/m21_loadout_test",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["M21LOADOUT ship=fighter_assault", r"re:M21LOADOUT prim=\[.*\] sec=\[.*\]"],
    },
    {
        # A tool name nobody registered ends the start with a clear message, before any
        # service or scene exists.
        "name": "tool_unknown",
        "tool": "no_such_tool",
        "args": [],
        "mode": "headless",
        "timeout": 60,
        "exit": 1,
        "expect": ["voxmerion: no tool 'no_such_tool'"],
    },
    # The model captures, each with its capture folder made first (the scenes expect it). One
    # draws through GL; the rest run headless, side by side, since offscreen games take turns
    # and their lines and files are the same either way. The repository packs no model files: the rows with models put
    # box fixtures under a scratch data root ("--path {work}/data").
    {
        "name": "model_check",
        "scene": "scenes/dev/model_check",
        "args": [],
        "mode": "offscreen",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        # The drum station's procedural body is built of many parts, the others of one.
        "expect": ["MODELCHK %s root=WorldNode meshes=1" % k for k in
                   ("hangar", "factory", "defturret", "powergen", "radar")] +
                  [r"re:MODELCHK drumstation root=WorldNode meshes=\d+",
                   "MODELCHK shipyard root=WorldNode meshes=1", "MODELCHK done"],
        "files": ["{work}/captures/model_check.png"],
    },
    {
        "name": "raw_skel_missing",
        "scene": "scenes/dev/raw_skel",
        "args": [],
        "mode": "headless",
        "timeout": 240,
        "exit": 1,
        "dirs": ["{work}/captures"],
        "expect": [r"re:RAWSKEL: missing .*/models/corvane_bomber_skel\.glb"],
        "absent": [r"re:RAWSKEL WROTE.*"],
    },
    {
        "name": "raw_skel_fixture",
        "scene": "scenes/dev/raw_skel",
        "engine": ["--path", "{work}/data"],
        "args": [],
        "mode": "headless",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        "fixtures": {"{work}/data/models/corvane_bomber_skel.glb": "box:2,2,2"},
        "expect": ["RAWSKEL WROTE {work}/captures/raw_skel.png  key=corvane_bomber tris=12 bbox=(2, 2, 2)"],
        "files": ["{work}/captures/raw_skel.png"],
    },
    {
        "name": "lod_compare",
        "scene": "scenes/dev/lod_compare",
        "args": [],
        "mode": "headless",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        "expect": [r"re:LODCOMPARE: no skel .*/models/corvane_bomber_skel\.glb",
                   "LODCOMPARE WROTE {work}/captures/lod_compare.png  | LEFT skeleton tris=0  "
                   "RIGHT medium tris=0"],
        "files": ["{work}/captures/lod_compare.png"],
    },
    {
        "name": "lod_compare_fixture",
        "scene": "scenes/dev/lod_compare",
        "engine": ["--path", "{work}/data"],
        "args": ["key=terran_bomber", "out={work}/lod.png"],
        "mode": "headless",
        "timeout": 240,
        "fixtures": {"{work}/data/models/terran_bomber_skel.glb": "box:2,2,2",
                     "{work}/data/models/terran_bomber_med.glbdata": "box:3,1,6"},
        "expect": ["LODCOMPARE WROTE {work}/lod.png  | LEFT skeleton tris=12  RIGHT medium tris=12"],
        "absent": [r"re:LODCOMPARE: no skel.*"],
        "files": ["{work}/lod.png"],
    },
    {
        "name": "turret_compare_missing",
        "scene": "scenes/dev/turret_compare",
        "args": [],
        "mode": "headless",
        "timeout": 240,
        "exit": 1,
        "dirs": ["{work}/captures"],
        "expect": ["ERR null lod for turret_gun"],
        "absent": [r"re:WROTE .*"],
    },
    {
        # "out=" and an argument with two "=" are not its arguments.
        "name": "turret_compare_fixture",
        "scene": "scenes/dev/turret_compare",
        "engine": ["--path", "{work}/data"],
        "args": ["out={work}/elsewhere", "key=a=b", "tlen=18"],
        "mode": "headless",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        "fixtures": {"{work}/data/models/turret_gun_skel.glb": "box:1,1,3",
                     "{work}/data/models/turret_gun_med.glbdata": "box:2,1,4"},
        "expect": [r"re:WROTE {work}/captures/cmp_turret_gun_SKEL_bright\.png \(\d+x\d+\)",
                   r"re:WROTE {work}/captures/cmp_turret_gun_SKEL_dim\.png \(\d+x\d+\)",
                   "medium loaded=true",
                   r"re:WROTE {work}/captures/cmp_turret_gun_MED_bright\.png \(\d+x\d+\)",
                   r"re:WROTE {work}/captures/cmp_turret_gun_MED_dim\.png \(\d+x\d+\)"],
        "files": ["{work}/captures/cmp_turret_gun_%s.png" % n
                  for n in ("SKEL_bright", "SKEL_dim", "MED_bright", "MED_dim")],
    },
    {
        "name": "cap_orient_shot",
        "scene": "scenes/dev/cap_orient_shot",
        "args": [],
        "mode": "headless",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        "expect": ["CAP_ORIENT %s: NO MED MODEL" % k for k in
                   ("terran_corvette", "corvane_corvette", "terran_cruiser", "corvane_cruiser",
                    "terran_mothership", "corvane_mothership")] + ["CAP_ORIENT done"],
        "absent": [r"re:CAP_ORIENT wrote.*"],
    },
    {
        # The corvette's yaw table turn of 90 degrees lays its long side along X.
        "name": "cap_orient_shot_fixture",
        "scene": "scenes/dev/cap_orient_shot",
        "engine": ["--path", "{work}/data"],
        "args": ["yawed=1"],
        "mode": "headless",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        "fixtures": {"{work}/data/models/terran_corvette_med.glbdata": "box:4,2,10"},
        "expect": ["CAP_ORIENT terran_corvette aabb=20.0 x 4.0 x 8.0 (X/Y/Z, after fit) yawed=true",
                   "CAP_ORIENT wrote {work}/captures/cap_orient_terran_corvette_yawed_top.png",
                   "CAP_ORIENT wrote {work}/captures/cap_orient_terran_corvette_yawed_34.png",
                   "CAP_ORIENT corvane_corvette: NO MED MODEL", "CAP_ORIENT done"],
        "files": ["{work}/captures/cap_orient_terran_corvette_yawed_top.png",
                  "{work}/captures/cap_orient_terran_corvette_yawed_34.png"],
    },
    {
        "name": "probe_station",
        "scene": "scenes/dev/probe_station",
        "args": [],
        "mode": "headless",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        "expect": [r"re:STATION overall AABB  pos=\(-?\d+, -?\d+, -?\d+\)  size=\(\d+, \d+, \d+\)  "
                   r"end=\(-?\d+, -?\d+, -?\d+\)",
                   r"re:STATION center=\(-?\d+, -?\d+, -?\d+\)  half=\(\d+, \d+, \d+\)",
                   r"re:  mesh '.+' local_center=\(-?\d+, -?\d+, -?\d+\) size=\(\d+, \d+, \d+\)",
                   "PROBE done"],
        "files": ["{work}/captures/probe_station_top.png", "{work}/captures/probe_station_front.png"],
    },
    # The level-of-detail probe: without model files the bomber is a procedural body, no
    # level-of-detail node; with a low-detail file it shows its skeleton at 400 m.
    {
        "name": "lod_probe",
        "scene": "scenes/dev/lod_probe",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "expect": ["LODPROBE bomber d=400 tier=NONE vis_tris=36 skel=? med=null",
                   "LODPROBE WROTE {work}/captures/lod_probe.png"],
        "absent": [r"re:LODPROBE .*vis=NULL"],
        "files": ["{work}/captures/lod_probe.png"],
    },
    {
        "name": "lod_probe_unknown",
        "scene": "scenes/dev/lod_probe",
        "args": ["ship=no_such_ship", "frames=70", "out={work}/probe.png"],
        "mode": "headless",
        "timeout": 120,
        "expect": ["LODPROBE no_such_ship d=400  vis=NULL", "LODPROBE WROTE {work}/probe.png"],
        "absent": [r"re:LODPROBE no_such_ship d=.* tier=.*"],
        "files": ["{work}/probe.png"],
    },
    {
        "name": "lod_probe_fixture",
        "scene": "scenes/dev/lod_probe",
        "engine": ["--path", "{work}/data"],
        "args": ["frames=40"],
        "mode": "headless",
        "timeout": 120,
        "fixtures": {"{work}/data/models/corvane_bomber_skel.glb": "box:2,2,2"},
        "expect": ["LODPROBE bomber d=400 tier=skeleton vis_tris=12 skel=true med=null",
                   "LODPROBE WROTE {work}/captures/lod_probe.png"],
        "files": ["{work}/captures/lod_probe.png"],
    },
    # The explosion and missile captures: time series at fixed moments of an effect's life,
    # each picture with its own line. Without the native math extension the batched missile
    # field moves nothing, so those runs are checked by their lines alone. The explosion and the
    # smoke draw through GL; the rest run headless, side by side.
    {
        "name": "explo_shot_offscreen",
        "scene": "scenes/dev/explo_shot",
        "args": ["out={work}/explo"],
        "mode": "offscreen",
        "timeout": 300,
        "expect": ["EXPLO_SHOT WROTE {work}/explo_t%s.png" % t
                   for t in ("010", "030", "060", "100", "160", "240")]
                  + ["EXPLO_SHOT DONE"],
        "files": ["{work}/explo_t%s.png" % t for t in ("010", "030", "060", "100", "160", "240")],
    },
    {
        # Below the blast scale of the cloud, ember and plasma layers, in touch mode.
        "name": "explo_shot_small_mobile",
        "scene": "scenes/dev/explo_shot",
        "args": ["scale=0.5", "mobile=1", "out={work}/explo"],
        "mode": "headless",
        "timeout": 120,
        "expect": ["EXPLO_SHOT WROTE {work}/explo_t%s.png" % t
                   for t in ("010", "030", "060", "100", "160", "240")]
                  + ["EXPLO_SHOT DONE"],
    },
    {
        "name": "fx_shot",
        "scene": "scenes/dev/fx_shot",
        "args": ["out={work}/fx"],
        "mode": "headless",
        "timeout": 300,
        "expect": ["FX_SHOT WROTE {work}/fx_t%s.png" % t
                   for t in ("006", "020", "045", "080", "130", "200")]
                  + ["FX_SHOT DONE"],
        "files": ["{work}/fx_t%s.png" % t for t in ("006", "020", "045", "080", "130", "200")],
    },
    {
        # The default prefix lies in the developer capture folder of the user folder.
        "name": "fx_shot_default_small",
        "scene": "scenes/dev/fx_shot",
        "args": ["scale=3"],
        "mode": "headless",
        "timeout": 120,
        "expect": ["FX_SHOT WROTE {work}/captures/fx_t%s.png" % t
                   for t in ("006", "020", "045", "080", "130", "200")]
                  + ["FX_SHOT DONE"],
        "files": ["{work}/captures/fx_t200.png"],
    },
    {
        "name": "exhaust_shot",
        "scene": "scenes/dev/exhaust_shot",
        "args": ["shot", "frames=60", "out={work}/exhaust.png"],
        "mode": "headless",
        "timeout": 240,
        "expect": [r"re:DevShot: saved {work}/exhaust\.png err=0 FPS=\S+"],
        "files": ["{work}/exhaust.png"],
    },
    {
        "name": "smoke_shot_offscreen",
        "scene": "scenes/dev/smoke_shot",
        "args": ["out={work}/smoke"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": ["SMOKE WROTE {work}/smoke_t%s.png" % t
                   for t in ("12", "15", "18", "21", "24")]
                  + ["SMOKE DONE"],
        "files": ["{work}/smoke_t%s.png" % t for t in ("12", "15", "18", "21", "24")],
    },
    {
        "name": "smoke_shot_field_native",
        "scene": "scenes/dev/smoke_shot",
        "args": ["field=1", "out={work}/smoke"],
        "mode": "headless",
        "timeout": 240,
        "expect": ["SMOKE WROTE {work}/smoke_t%s.png" % t
                   for t in ("12", "15", "18", "21", "24")]
                  + ["SMOKE DONE"],
        "files": ["{work}/smoke_t%s.png" % t for t in ("12", "15", "18", "21", "24")],
    },
    {
        "name": "smoke_shot_field_no_native",
        "scene": "scenes/dev/smoke_shot",
        "engine": ["--no-native"],
        "args": ["field=1", "out={work}/smoke"],
        "mode": "headless",
        "timeout": 120,
        "expect": ["SMOKE WROTE {work}/smoke_t%s.png" % t
                   for t in ("12", "15", "18", "21", "24")]
                  + ["SMOKE DONE"],
    },
    {
        "name": "missile_compare_native",
        "scene": "scenes/dev/missile_compare",
        "args": ["out={work}/mcmp"],
        "mode": "headless",
        "timeout": 240,
        "expect": ["MCMP WROTE {work}/mcmp_t%s.png" % t
                   for t in ("080", "110", "140", "170")]
                  + ["MCMP DONE"],
        "files": ["{work}/mcmp_t%s.png" % t for t in ("080", "110", "140", "170")],
    },
    {
        "name": "missile_compare_no_native",
        "scene": "scenes/dev/missile_compare",
        "engine": ["--no-native"],
        "args": ["out={work}/mcmp"],
        "mode": "headless",
        "timeout": 120,
        "expect": ["MCMP WROTE {work}/mcmp_t%s.png" % t
                   for t in ("080", "110", "140", "170")]
                  + ["MCMP DONE"],
    },
    {
        # The start points come from the run's random source: a seed repeats them.
        "name": "dogfight_test_native",
        "scene": "scenes/dev/dogfight_test",
        "engine": ["--seed", "11"],
        "args": ["out={work}/df"],
        "mode": "headless",
        "timeout": 600,
        "expect": ([r"re:DF t=%d field_missiles=\d+" % t for t in range(2, 7)]
                   + ["DF WROTE {work}/df_t%s.png" % t for t in ("02", "03", "04", "05", "06")]
                   + ["DF DONE"]),
        "files": ["{work}/df_t%s.png" % t for t in ("02", "03", "04", "05", "06")],
    },
    {
        "name": "dogfight_test_no_native",
        "scene": "scenes/dev/dogfight_test",
        "engine": ["--seed", "11", "--no-native"],
        "args": ["out={work}/df"],
        "mode": "headless",
        "timeout": 120,
        "expect": (["DF t=%d field_missiles=0" % t for t in range(2, 7)]
                   + ["DF WROTE {work}/df_t%s.png" % t for t in ("02", "03", "04", "05", "06")]
                   + ["DF DONE"]),
    },
]


# The weapon effects capture: one row per mode, each picture announced and written. The runs
# are headless (the pictures are blank there, the staging and timing are the same), so they run
# side by side; the torpedo's row also draws through GL, where the offscreen runs take turns.
# The torpedo's slug meets it on the same frame at a fixed 60 fps, so its lines repeat. The dust
# pictures are named after the clock (60 steps of 1/60 s add up to just under 2 s: "t199").
_WFX_PICTURES = {
    "exhaust": ["t070", "t100", "t140", "t190"],
    "beam": ["t030", "t080", "t150", "t210", "axial0", "axial1"],
    "torp": ["t090", "t170", "puff"],
    "swarm": ["t050", "t100", "t160", "t229"],
    "shield": ["t006", "t020", "t038"],
    "wreck": ["t030", "t120", "t220"],
    "ribbon": ["t090", "t150", "t220", "t290"],
    "trail": ["t080", "t130", "t190"],
    "dust": ["t118", "t120", "t121", "t198", "t199", "t201"],
    "sparks": ["t005", "t015", "t030", "t055"],
}
_WFX_LINES = {
    "torp": ["TORP in flight count=1", "TORP after shot count=0 torp_active=false"],
    "ribbon": [r"re:RIBBON nozzles=\[\(.*\), \(.*\)\]"],
}


for _mode, _endings in _WFX_PICTURES.items():
    _files = ["{work}/wfx_%s_%s.png" % (_mode, e) for e in _endings]
    ROWS.append({
        "name": "weapon_fx_shot_" + _mode,
        "scene": "scenes/dev/weapon_fx_shot",
        "args": ["mode=" + _mode, "out={work}/wfx"],
        "mode": "headless",
        "timeout": 180,
        "expect": ["WFX WROTE " + f for f in _files] + _WFX_LINES.get(_mode, []) + ["WFX DONE"],
        "absent": [r"re:.*WRITE FAILED.*"],
        "files": _files,
    })
ROWS.append(dict(next(r for r in ROWS if r["name"] == "weapon_fx_shot_torp"), name="weapon_fx_shot_torp_offscreen",
                 mode="offscreen", timeout=240))
ROWS.append({
    # An id the weapon table does not know fires nothing; the series still runs to its end.
    "name": "weapon_fx_shot_unknown_weapon",
    "scene": "scenes/dev/weapon_fx_shot",
    "args": ["weapon=nope", "out={work}/wfx"],
    "mode": "headless",
    "timeout": 120,
    "expect": ["WFX unknown weapon nope", "WFX WROTE {work}/wfx_exhaust_t190.png", "WFX DONE"],
})


# The ship and rig captures: ships as the factory builds them, the rig markers drawn on them.
# The marker counts come from the committed rig files. The repository packs no model files, so
# the ships are procedural bodies unless a row puts a box low tier under a scratch data root;
# the turret view is taken by the core shot tool.
_RIGCHECK = [("fighter_interceptor", "interceptor", "4.5", 2), ("fighter_assault", "assault", "6", 3),
             ("fighter_heavy", "heavy", "7.5", 4), ("bomber", "bomber", "8", 2)]
_RIGCHECK_FILES = ["{work}/captures/rigcheck_%s_%s.png" % (s, v) for s, _, _, _ in _RIGCHECK
                   for v in ("front", "rear")]
ROWS.extend([
    {
        "name": "rig_check",
        "scene": "scenes/dev/rig_check",
        "args": [],
        "mode": "offscreen",
        "timeout": 300,
        "dirs": ["{work}/captures"],
        "expect": ["RIGCHECK %s kind=%s r=%s muzzles=%d nozzles=2" % c for c in _RIGCHECK]
                  + ["RIGCHECK WROTE " + f for f in _RIGCHECK_FILES] + ["RIGCHECK done"],
        "files": _RIGCHECK_FILES,
    },
    {
        # A data root without rig files: every kind counts no markers and gets no dots.
        "name": "rig_check_no_rigs",
        "scene": "scenes/dev/rig_check",
        "engine": ["--path", "{work}/data"],
        "args": [],
        "mode": "headless",
        "timeout": 180,
        "dirs": ["{work}/captures", "{work}/data"],
        "expect": ["RIGCHECK %s kind=%s r=%s muzzles=0 nozzles=0" % c[:3] for c in _RIGCHECK]
                  + ["RIGCHECK done"],
        "files": _RIGCHECK_FILES,
    },
    {
        "name": "nozzle_check",
        "scene": "scenes/dev/nozzle_check",
        "args": [],
        "mode": "offscreen",
        "timeout": 240,
        "dirs": ["{work}/captures"],
        "expect": ["NOZZLECHK nozzles=[(-0.99, 0, 2.475), (0.99, 0, 2.475)]", "NOZZLECHK WROTE medium",
                   "NOZZLECHK WROTE skeleton", "NOZZLECHK done"],
        "files": ["{work}/captures/nozzlechk_medium.png", "{work}/captures/nozzlechk_skeleton.png"],
    },
    {
        # A capital: it has no pilot, so it is still at the origin when the picture is taken.
        "name": "ship_shot_offscreen",
        "scene": "scenes/dev/ship_shot",
        "args": ["ship=cap_corvette", "faction=friendly", "out={work}/corvette.png"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": ["SHIPSHOT vis=WorldNode",
                   r"re:  mesh '\w+' visible=true mesh=Mesh#\d+ surfs=1 parent_vis=true",
                   r"re:  total meshes=\d+ vis\.visible=true", "SHIPSHOT WROTE {work}/corvette.png"],
        "absent": [r"re:  ShipLOD .*"],
        "files": ["{work}/corvette.png"],
    },
    {
        "name": "ship_shot",
        "scene": "scenes/dev/ship_shot",
        "args": [],
        "mode": "headless",
        "timeout": 120,
        "dirs": ["{work}/captures"],
        "expect": ["SHIPSHOT vis=WorldNode", r"re:  total meshes=\d+ vis\.visible=true",
                   "SHIPSHOT WROTE {work}/captures/shipshot.png"],
        "files": ["{work}/captures/shipshot.png"],
    },
    {
        # An id the factory cannot build: no picture, and the scene stays open until ended.
        "name": "ship_shot_unknown",
        "scene": "scenes/dev/ship_shot",
        "engine": ["--quit-after", "240"],
        "args": ["ship=nope", "out={work}/nope.png"],
        "mode": "headless",
        "timeout": 120,
        "expect": ["SHIPSHOT: spawn failed"],
        "absent": [r"re:SHIPSHOT WROTE.*", r"re:SHIPSHOT vis=.*"],
    },
    {
        "name": "ship_shot_warp",
        "scene": "scenes/dev/ship_shot",
        "args": ["warp=1", "faction=friendly", "out={work}/warp.png"],
        "mode": "headless",
        "timeout": 120,
        "expect": ["SHIPSHOT WROTE {work}/warp.png"],
        "files": ["{work}/warp.png"],
    },
    {
        # A low tier for the friendly interceptor makes its visual a two-tier holder, pinned.
        "name": "ship_shot_skel_fixture",
        "scene": "scenes/dev/ship_shot",
        "engine": ["--path", "{work}/data"],
        "args": ["faction=friendly", "skel=1", "out={work}/skel.png"],
        "mode": "headless",
        "timeout": 120,
        "fixtures": {"{work}/data/models/terran_interceptor_skel.glb": "box:2,1,4"},
        "expect": ["SHIPSHOT vis=ShipLOD",
                   r"re:  mesh 'Hull' visible=true mesh=Mesh#\d+ surfs=1 parent_vis=true",
                   "  total meshes=1 vis.visible=true", "  ShipLOD skel.visible=true medium=null",
                   "SHIPSHOT WROTE {work}/skel.png"],
        "files": ["{work}/skel.png"],
    },
    {
        # Raw mode names its own file: "out=" does not apply.
        "name": "ship_shot_raw_missing",
        "scene": "scenes/dev/ship_shot",
        "args": ["rawskel=terran_bomber", "out={work}/elsewhere.png"],
        "mode": "headless",
        "timeout": 120,
        "dirs": ["{work}/captures"],
        "expect": [r"re:SHIPSHOT raw skel .*/models/terran_bomber_skel\.glb exists=false", "SHIPSHOT WROTE raw"],
        "absent": [r"re:  raw .*"],
        "files": ["{work}/captures/shipshot_raw.png"],
    },
    {
        "name": "ship_shot_raw_fixture",
        "scene": "scenes/dev/ship_shot",
        "engine": ["--path", "{work}/data"],
        "args": ["rawskel=terran_bomber"],
        "mode": "headless",
        "timeout": 120,
        "dirs": ["{work}/captures"],
        "fixtures": {"{work}/data/models/terran_bomber_skel.glb": "box:2,2,2"},
        "expect": ["SHIPSHOT raw skel {work}/data/models/terran_bomber_skel.glb exists=true",
                   r"re:  raw mesh 'Hull' mesh=Mesh#\d+ surfs=1", "  raw total meshes=1", "SHIPSHOT WROTE raw"],
        "files": ["{work}/captures/shipshot_raw.png"],
    },
    {
        "name": "turret_shot_side",
        "scene": "scenes/dev/turret_shot",
        "args": ["view=side", "shot", "frames=80", "out={work}/turret_side.png"],
        "mode": "offscreen",
        "timeout": 240,
        "expect": [r"re:DevShot: saved {work}/turret_side\.png err=0 FPS=\S+"],
        "files": ["{work}/turret_side.png"],
    },
    {
        # Below 50 frames the shot sees the camera's start pose (the unit test follows it).
        "name": "turret_shot_early",
        "scene": "scenes/dev/turret_shot",
        "args": ["view=low", "shot", "frames=40", "out={work}/turret_early.png"],
        "mode": "headless",
        "timeout": 120,
        "expect": [r"re:DevShot: saved {work}/turret_early\.png err=0 FPS=\S+"],
        "files": ["{work}/turret_early.png"],
    },
])


def by_name(name):
    for row in ROWS:
        if row["name"] == name:
            return row
    return None


if __name__ == "__main__":
    # For CMake: one "name timeout" line per row.
    for row in ROWS:
        print(row["name"], row.get("timeout", 120), row.get("mode", "headless"))
