"""Writes the small models that the Cinema 4D stand-in host's model file tests
read (tests/data/c4d_host/; they also read the 3ds Max host's two_uv_sets.gltf).
Each holds values the tests know by heart, all of them exact in single
precision; run it again after changing a model and commit the files."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "max"))
from gltf_builder import Gltf  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "data", "c4d_host")

TRIANGLE = [0, 0, 0, 1, 0, 0, 0, 1, 0]
UP = [0, 0, 1] * 3


def textured_quad():
    """One quad (kept a quad: OBJ faces are not triangulated) on the floor."""
    with open(os.path.join(OUT, "textured_quad.obj"), "w", newline="\n") as out:
        out.write("mtllib textured_quad.mtl\n"
                  "o Quad\n"
                  "v 0 0 0\nv 2 0 0\nv 2 0 -1\nv 0 0 -1\n"
                  "vt 0 0\nvt 1 0\nvt 1 0.75\nvt 0 0.75\n"
                  "vn 0 1 0\n"
                  "usemtl Brick\n"
                  "f 1/1/1 2/2/1 3/3/1 4/4/1\n")
    with open(os.path.join(OUT, "textured_quad.mtl"), "w", newline="\n") as out:
        out.write("newmtl Brick\nKd 0.5 0.25 1\nmap_Kd textures/Brick.PNG\n")


def hierarchy():
    """A fuselage with a turned wing under it and a mesh-less marker."""
    g = Gltf()
    tri = g.mesh("tri", [g.primitive(TRIANGLE, [0, 1, 2], normals=UP)])
    # Turned 90 degrees about z (x becomes y) and 5 up, as an exact matrix
    # (column-major).
    wing = g.node("Wing", matrix=[0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1], mesh=tri, root=False)
    marker = g.node("Marker", translation=[0.5, 0, 1], root=False)
    g.node("Fuselage", translation=[1, 2, 3], mesh=tri, children=[wing, marker])
    g.write(os.path.join(OUT, "hierarchy.gltf"))


def place():
    """The helper nodes of a scenery place: tile, group and a runway's ends."""
    g = Gltf()
    g.node("tilename_lonlat_8.5_47.25")
    g.node("gname_field")
    end1 = g.node("endpoint1_07", translation=[-600, 0, -10], root=False)
    end2 = g.node("endpoint2_25", translation=[600, 0, 10], root=False)
    g.node("runway", children=[end1, end2])
    g.write(os.path.join(OUT, "place.gltf"))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    textured_quad()
    hierarchy()
    place()
