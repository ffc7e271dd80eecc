"""Writes the two glTF models with numbers that are not finite that the 3ds Max
exporter's tests read (tests/data/max_host/): a NaN in animation keys, kept in
the binary buffer, and a node scale of 1e20 that overflows single precision
further down the hierarchy. Run it again after changing a model and commit
the files."""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "max"))
from gltf_builder import Gltf  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "data", "max_host")

TRIANGLE = [0, 0, 0, 1, 0, 0, 0, 1, 0]
UP = [0, 0, 1] * 3
COLUMN = [0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 2, 1, 0, 2]
COLUMN_FACES = [0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4]
IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
LIFTED = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1]


def skinned_column(g, material, joints):
    column = g.mesh("column", [g.primitive(
        COLUMN, COLUMN_FACES, material=material,
        joints=[0, 0, 0, 0] * 2 + [0, 1, 0, 0] * 2 + [1, 0, 0, 0] * 2,
        weights=[1, 0, 0, 0] * 2 + [0.5, 0.5, 0, 0] * 2 + [1, 0, 0, 0] * 2)])
    skin = g.skin(joints, IDENTITY + LIFTED)
    g.node("Column", mesh=column, skin=skin)


def nan_key():
    # Two bones and two moving meshes; one bone and one mesh have a NaN in
    # their keys.
    g = Gltf()
    mat = g.material("Paint", base_colour=[0.8, 0.8, 0.8, 1])
    tri = g.mesh("tri", [g.primitive(TRIANGLE, [0, 1, 2], material=mat, normals=UP)])
    tail = g.node("Tail", translation=[0, 0, 1], root=False)
    spine = g.node("Spine", children=[tail])
    skinned_column(g, mat, [spine, tail])
    door = g.node("Door", translation=[2, 0, 0], mesh=tri)
    flap = g.node("Flap", translation=[4, 0, 0], mesh=tri)
    nan = float("nan")
    g.animation("move", [
        (spine, "translation", [0.0, 1.0], [0, 0, 0, 0, 0, 1]),
        (tail, "translation", [0.0, 1.0], [0, 0, 1, 0, nan, 1]),
        (door, "translation", [0.0, 1.0], [2, 0, 0, nan, 0, 0]),
        (flap, "translation", [0.0, 1.0], [4, 0, 0, 4, 0, 1]),
    ])
    g.write(os.path.join(OUT, "nan_key.gltf"))


def huge_scale():
    # A bone scaled by 1e20 holds a bone and a moving mesh that scale by 1e20
    # again: the bone's rest transform and the mesh's later keys overflow.
    # A moving mesh of ordinary scale stands beside them.
    g = Gltf()
    mat = g.material("Paint", base_colour=[0.8, 0.8, 0.8, 1])
    tri = g.mesh("tri", [g.primitive(TRIANGLE, [0, 1, 2], material=mat, normals=UP)])
    tip = g.node("Tip", translation=[0, 0, 1], scale=[1e20, 1e20, 1e20], root=False)
    wing = g.node("Wing", translation=[1, 0, 0], mesh=tri, root=False)
    root = g.node("Root", scale=[1e20, 1e20, 1e20], children=[tip, wing])
    skinned_column(g, mat, [root, tip])
    flap = g.node("Flap", translation=[4, 0, 0], mesh=tri)
    g.animation("move", [
        (wing, "scale", [0.0, 1.0], [1, 1, 1, 1e20, 1e20, 1e20]),
        (flap, "translation", [0.0, 1.0], [4, 0, 0, 4, 0, 1]),
    ])
    g.write(os.path.join(OUT, "huge_scale.gltf"))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    nan_key()
    huge_scale()
