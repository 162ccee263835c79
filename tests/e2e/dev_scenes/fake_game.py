"""A stand-in for the game in the runner's own test: behaves by the scene it is started on."""
import os
import sys
import time

args = sys.argv[1:]
scene = args[args.index("--scene") + 1] if "--scene" in args else ""
pid_file = os.environ.get("FAKE_PID_FILE")
if pid_file:
    with open(pid_file, "w") as f:
        f.write(str(os.getpid()))
name = scene.rsplit("/", 1)[-1]
if name == "stub_ok":
    print("STUB DONE")
elif name == "stub_fail":
    print("STUB check FAIL value=3")
    print("STUB DONE")
elif name == "stub_write_failed":
    print("STUB WRITE FAILED /nowhere/x.png err=2")
    print("STUB DONE")
elif name == "stub_silent":
    pass
elif name == "stub_exit3":
    print("STUB DONE")
    sys.exit(3)
elif name == "stub_needs":
    # Done only when the row made its capture folder and put a model file in its data root.
    work = os.environ.get("VOXMERION_USER_DIR", "")
    model = os.path.join(work, "data", "models", "k_skel.glb")
    if os.path.isdir(os.path.join(work, "captures")) and os.path.isfile(model):
        with open(model, "rb") as f:
            if f.read(4) == b"glTF":
                print("STUB DONE")
elif name == "stub_hang":
    print("STUB waiting", flush=True)
    while True:
        time.sleep(1)
