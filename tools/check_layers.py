#!/usr/bin/env python3
"""Checks the include layers of the tree at ROOT (default: this repository).

Four rules, each a slip of its own kind:
  engine-includes-game  a file under engine/ includes src/ (the engine knows no game);
  game-includes-library a file under src/ includes a third-party header (SDL, GL, Bullet …)
                        instead of the engine folder that wraps it;
  lower-includes-upper  a lower engine folder includes render, ui or app;
  unlinked-folder       an engine folder includes an engine folder that its CMakeLists does
                        not link, directly or through what it links.

Prints one line per slip (path:line: kind: what) and exits 1 when there is any, else prints
"layers: clean" and exits 0.
"""
import pathlib
import re
import sys

LOWER = {"math", "core", "os", "io", "noise", "net", "audio", "input", "physics", "canvas", "ext"}
UPPER = {"render", "ui", "app"}

# Third-party headers that only engine/ may include, by the start of the include path.
LIBRARY_HEADERS = (
    "SDL", "GL/", "GLES", "EGL/", "epoxy/", "btBullet", "Bullet", "LinearMath/", "AL/",
    "boost/", "curl/", "ft2build.h", "freetype/", "tiny_gltf", "stb_", "stb/", "openssl/",
    "theora/", "ogg/", "vorbis/", "openxr/", "sndfile", "nlohmann/", "glm/", "dlfcn.h",
)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
VX_LIB = re.compile(r"\bvx_([a-z0-9_]+)\b")
NOT_LIBS = {"library", "folder_library", "test", "folder_test", "warnings"}


def links_of(engine: pathlib.Path) -> dict:
    """Each engine folder's directly linked engine folders, read from its CMakeLists."""
    folders = {p.name for p in engine.iterdir() if p.is_dir()}
    links = {}
    for name in folders:
        cm = engine / name / "CMakeLists.txt"
        text = cm.read_text() if cm.exists() else ""
        text = re.sub(r"#.*", "", text)
        found = {m for m in VX_LIB.findall(text) if m in folders and m not in NOT_LIBS}
        found.discard(name)
        links[name] = found
    return links


def closure(links: dict, name: str) -> set:
    seen, todo = set(), [name]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def sources(folder: pathlib.Path):
    for p in sorted(folder.rglob("*")):
        if p.suffix in (".h", ".hpp", ".cpp", ".cc", ".inl") and p.is_file():
            yield p


def includes(path: pathlib.Path):
    for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            yield n, m.group(1), m.group(2)


def check(root: pathlib.Path) -> list:
    slips = []
    engine, game = root / "engine", root / "src"
    if engine.is_dir():
        links = links_of(engine)
        for name in sorted(links):
            allowed = closure(links, name) | {name}
            for path in sources(engine / name):
                rel = path.relative_to(root)
                for n, _, inc in includes(path):
                    where = f"{rel}:{n}"
                    if inc.startswith("src/"):
                        slips.append(f"{where}: engine-includes-game: {inc}")
                        continue
                    m = re.match(r"engine/([a-z0-9_]+)/", inc)
                    if not m:
                        continue
                    other = m.group(1)
                    if name in LOWER and other in UPPER:
                        slips.append(f"{where}: lower-includes-upper: {name} includes {inc}")
                    elif other not in allowed:
                        slips.append(f"{where}: unlinked-folder: {name} includes {inc} "
                                     f"but links only {', '.join(sorted(allowed - {name})) or 'nothing'}")
    if game.is_dir():
        for path in sources(game):
            rel = path.relative_to(root)
            for n, kind, inc in includes(path):
                if kind == "<" and inc.startswith(LIBRARY_HEADERS):
                    slips.append(f"{rel}:{n}: game-includes-library: {inc}")
    return slips


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    slips = check(root)
    for s in slips:
        print(s)
    if slips:
        print(f"layers: {len(slips)} slip(s)")
        return 1
    print("layers: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
