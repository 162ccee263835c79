#!/usr/bin/env python3
"""The layer check on a tiny tree with one planted slip of each kind, beside includes that
are allowed, then on the repository itself."""
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve()
REPO = HERE.parent.parent.parent
TOOL = REPO / "tools" / "check_layers.py"

TREE = {
    "engine/math/CMakeLists.txt": "vx_library(vx_math SOURCES math.cpp LIBS glm::glm)\n",
    "engine/math/math.h": "#include <glm/glm.hpp>\n",
    "engine/core/CMakeLists.txt": "vx_library(vx_core SOURCES node.cpp LIBS vx_math)\n",
    "engine/core/node.h": '#include "engine/math/math.h"\n',
    # io links core, and through it math: both allowed; render is above it.
    "engine/io/CMakeLists.txt": "vx_folder_library(vx_io LIBS vx_core)  # not vx_render\n",
    "engine/io/files.cpp": '#include "engine/math/math.h"\n#include "engine/render/mesh.h"\n',
    "engine/canvas/CMakeLists.txt": "vx_folder_library(vx_canvas LIBS vx_core)\n",
    "engine/canvas/font.cpp": '#include "engine/io/files.h"\n',
    "engine/render/CMakeLists.txt": "vx_folder_library(vx_render LIBS vx_core vx_io)\n",
    "engine/render/mesh.h": '#include "engine/io/files.h"\n#include "src/ship/combat_ship.h"\n',
    "src/ship/combat_ship.h": '#include <vector>\n#include "engine/core/node.h"\n#include <SDL2/SDL.h>\n',
}

EXPECTED = [
    "engine/canvas/font.cpp:1: unlinked-folder",
    "engine/io/files.cpp:2: lower-includes-upper",
    "engine/render/mesh.h:2: engine-includes-game",
    "src/ship/combat_ship.h:3: game-includes-library",
]


def run(root):
    r = subprocess.run([sys.executable, str(TOOL), str(root)], capture_output=True, text=True)
    return r.returncode, r.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for rel, text in TREE.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        code, out = run(root)
        lines = [l for l in out.splitlines() if not l.startswith("layers:")]
        got = sorted(":".join(l.split(":")[:3]) for l in lines)
        if code != 1:
            failures.append(f"planted tree: exit {code}, want 1")
        if got != EXPECTED:
            failures.append("planted tree found:\n  " + "\n  ".join(got) +
                            "\nwant:\n  " + "\n  ".join(EXPECTED))
    code, out = run(REPO)
    if code != 0:
        failures.append("the repository has layer slips:\n" + out)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("layer check: planted slips caught, repository clean")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
