"""Writes the small glTF models that the 3ds Max stand-in host's loader tests
read (tests/data/max_host/). Each holds values the tests know by heart; run it
again after changing a model and commit the files."""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "max"))
from gltf_builder import CLAMP, REPEAT, Gltf  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "data", "max_host")

TRIANGLE = [0, 0, 0, 1, 0, 0, 0, 1, 0]
UP = [0, 0, 1] * 3


def hierarchy():
    g = Gltf()
    tri = g.mesh("tri", [g.primitive(TRIANGLE, [0, 1, 2], normals=UP)])
    s = math.sqrt(0.5)
    wing = g.node("Wing Left", translation=[0, 5, 0], rotation=[0, 0, s, s], mesh=tri, root=False)
    marker = g.node("Pilot_virtual", translation=[0.5, 0, 1], root=False)
    g.node("Fuselage", translation=[1, 2, 3], scale=[2, 2, 2], mesh=tri, children=[wing, marker])
    g.write(os.path.join(OUT, "hierarchy.gltf"))


def multi_material():
    g = Gltf()
    red = g.material("Red", base_texture=g.texture("textures/red.png", REPEAT, REPEAT), uv_scale=4.0)
    blue = g.material("Blue", base_texture=g.texture("blue.png", CLAMP, CLAMP),
                      normal_texture=g.texture("hull_bump.png"))
    quad = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]
    uv = [0, 0, 1, 0, 1, 1, 0, 1]
    body = g.mesh("body", [
        g.primitive(quad, [0, 1, 2, 0, 2, 3], material=red, normals=[0, 0, 1] * 4, uv0=uv),
        g.primitive(TRIANGLE, [0, 1, 2], material=blue, normals=UP, uv0=[0, 0, 1, 0, 0, 1]),
    ])
    g.node("Body", mesh=body)
    # A second node with the same two materials shares the multi material.
    g.node("Body Copy", translation=[0, 0, 5], mesh=body)
    g.write(os.path.join(OUT, "multi_material.gltf"))


def two_uv_sets():
    g = Gltf()
    mat = g.material("Decal", base_texture=g.texture("decal.png"), tex_coord=1)
    quad = [0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0]
    panel = g.mesh("panel", [g.primitive(
        quad, [0, 1, 2, 0, 2, 3], material=mat, normals=[0, 0, 1] * 4,
        uv0=[0, 0, 1, 0, 1, 1, 0, 1],
        uv1=[0.5, 0.25, 0.75, 0.25, 0.75, 0.5, 0.5, 0.5],
        colours=[1, 0, 0, 1, 0, 1, 0, 0.5, 0, 0, 1, 0.25, 1, 1, 1, 0])])
    g.node("Panel", mesh=panel)
    g.write(os.path.join(OUT, "two_uv_sets.gltf"))


def skinned():
    g = Gltf()
    mat = g.material("Skin", base_colour=[0.8, 0.8, 0.8, 1])
    column = [0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 2, 1, 0, 2]
    skin_mesh = g.mesh("column", [g.primitive(
        column, [0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4], material=mat,
        joints=[0, 0, 0, 0] * 2 + [0, 1, 0, 0] * 2 + [1, 0, 0, 0] * 2,
        weights=[1, 0, 0, 0] * 2 + [0.5, 0.5, 0, 0] * 2 + [1, 0, 0, 0] * 2)])
    bone_b = g.node("Bone B", translation=[0, 0, 1], root=False)
    bone_a = g.node("Bone A", children=[bone_b], root=False)
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    lifted = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1]
    skin = g.skin([bone_a, bone_b], identity + lifted)
    armature = g.node("Armature", children=[bone_a])
    g.node("Column", mesh=skin_mesh, skin=skin)
    del armature
    g.write(os.path.join(OUT, "skinned.gltf"))


def animated():
    g = Gltf()
    tri = g.mesh("tri", [g.primitive(TRIANGLE, [0, 1, 2], normals=UP)])
    prop = g.node("Propeller", translation=[0, 0, 0], mesh=tri)
    s = math.sqrt(0.5)
    g.animation("spin", [
        (prop, "translation", [0.0, 1.0], [0, 0, 0, 10, 0, 0]),
        (prop, "rotation", [0.0, 0.5, 1.0], [0, 0, 0, 1, 0, 0, s, s, 0, 0, 1, 0]),
    ])
    g.node("Still", translation=[3, 0, 0], mesh=tri)
    g.write(os.path.join(OUT, "animated.gltf"))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    hierarchy()
    multi_material()
    two_uv_sets()
    skinned()
    animated()
