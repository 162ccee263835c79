"""Small binary glTF files for the rows that need model files (the repository packs none): a
box of given edge lengths, one node "Hull" holding its 12 triangles, as a .glb (the same bytes
serve as a medium-detail .glbdata)."""
import json
import struct


def box_corners(x, y, z):
    """The 12 triangles of a box about the origin, three corners each, flat."""
    h = (x / 2.0, y / 2.0, z / 2.0)
    out = []
    for a in range(3):
        for s in (-1, 1):
            def corner(u, w):
                p = [0, 0, 0]
                p[a], p[(a + 1) % 3], p[(a + 2) % 3] = s, u, w
                out.extend(p[i] * h[i] for i in range(3))
            for u, w in ((-1, -1), (1, -1), (1, 1), (-1, -1), (1, 1), (-1, 1)):
                corner(u, w)
    return out


def glb_bytes(corners):
    """A .glb with one node "Hull" carrying a triangle list of the flat corners."""
    binary = struct.pack("<%df" % len(corners), *corners)
    lo = [min(corners[i::3]) for i in range(3)]
    hi = [max(corners[i::3]) for i in range(3)]
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(binary)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(corners) // 3,
                       "type": "VEC3", "min": lo, "max": hi}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "nodes": [{"name": "Hull", "mesh": 0}],
    }
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    total = 12 + 8 + len(text) + 8 + len(binary)
    out = struct.pack("<III", 0x46546C67, 2, total)
    out += struct.pack("<II", len(text), 0x4E4F534A) + text
    out += struct.pack("<II", len(binary), 0x004E4942) + binary
    return out


def make(shape):
    """The bytes of a fixture shape: "box:X,Y,Z" (edge lengths in metres)."""
    kind, _, values = shape.partition(":")
    if kind != "box":
        raise ValueError("unknown fixture " + shape)
    x, y, z = (float(v) for v in values.split(","))
    return glb_bytes(box_corners(x, y, z))
