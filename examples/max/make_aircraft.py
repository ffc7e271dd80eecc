"""Makes the 3ds Max host's example model: a small propeller aircraft in glTF
2.0 (aircraft.gltf) with its textures. glTF axes: +Y up, the nose along +Z,
metres.

- Aircraft: a helper over everything.
- Fuselage: hull and canopy (two materials: the hull texture with a normal
  map, and glass with vertex colours and alpha).
- Wings: one mesh with a second uv set for a decal; the bones of the right
  flap hang below it.
- Tail, Propeller (turns once a second), Flap (skinned to "Flap Root" and
  "Flap Tip"; the tip swings down and back).
- Pilot_virtual and Exhaust_virtual: helpers that become virtual geometries.

Run it again after a change and commit the files it writes."""

import math
import os

from gltf_builder import CLAMP, REPEAT, Gltf, write_png

HERE = os.path.dirname(os.path.abspath(__file__))


def box(cx, cy, cz, sx, sy, sz):
    """A box of 24 corners (a normal and uvs of its own per side): positions,
    normals, uvs, triangle indices."""
    positions, normals, uvs, indices = [], [], [], []
    sides = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    for n, u, v in sides:
        base = len(positions) // 3
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [n[i] + a * u[i] + b * v[i] for i in range(3)]
            positions += [cx + p[0] * sx / 2, cy + p[1] * sy / 2, cz + p[2] * sz / 2]
            normals += list(n)
            uvs += [(a + 1) / 2, (b + 1) / 2]
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, uvs, indices


def rotation_about(axis, degrees):
    s = math.sin(math.radians(degrees) / 2)
    return [axis[0] * s, axis[1] * s, axis[2] * s, math.cos(math.radians(degrees) / 2)]


def textures():
    def hull(x, y):
        stripe = 20 <= y < 26
        return (200, 40, 40) if stripe else (210, 210, 200)

    def wing(x, y):
        return (180, 180, 170) if (x // 8 + y // 8) % 2 else (150, 150, 140)

    def decal(x, y):
        inside = (x - 32) ** 2 + (y - 32) ** 2 < 24 ** 2
        return (30, 60, 160) if inside else (255, 255, 255)

    write_png(os.path.join(HERE, "aircraft_hull.png"), 64, 64, hull)
    write_png(os.path.join(HERE, "aircraft_hull_bump.png"), 64, 64, lambda x, y: (128, 128, 255))
    write_png(os.path.join(HERE, "aircraft_wing.png"), 64, 64, wing)
    write_png(os.path.join(HERE, "aircraft_roundel.png"), 64, 64, decal)


def main():
    textures()
    g = Gltf()
    hull_mat = g.material("Hull", base_texture=g.texture("aircraft_hull.png"),
                          normal_texture=g.texture("aircraft_hull_bump.png"))
    glass = g.material("Canopy Glass", base_colour=[0.6, 0.8, 1.0, 0.5])
    wing_mat = g.material("Wing", base_texture=g.texture("aircraft_wing.png", REPEAT, REPEAT), uv_scale=2.0)
    roundel = g.material("Roundel", base_texture=g.texture("aircraft_roundel.png", CLAMP, CLAMP), tex_coord=1)
    prop_mat = g.material("Propeller", base_colour=[0.1, 0.1, 0.1, 1])

    # Fuselage: hull and canopy.
    p, n, uv, idx = box(0, 0, 0, 1.0, 1.0, 6.0)
    hull = g.primitive(p, idx, material=hull_mat, normals=n, uv0=uv)
    p, n, uv, idx = box(0, 0.65, 0.8, 0.7, 0.4, 1.2)
    colours = []
    for i in range(len(p) // 3):
        colours += [0.6, 0.8, 1.0, 0.5 if p[3 * i + 1] > 0.7 else 0.8]
    canopy = g.primitive(p, idx, material=glass, normals=n, uv0=uv, colours=colours)
    fuselage = g.mesh("fuselage", [hull, canopy])

    # Wings: the span with its roundels on the second uv set.
    p, n, uv, idx = box(0, 0, 0.4, 8.0, 0.12, 1.4)
    uv1 = [(u - 0.5) * 4 + 0.5 for u in uv]
    wing_prim = g.primitive(p, idx, material=wing_mat, normals=n, uv0=uv, uv1=uv1)
    p2, n2, uv2, idx2 = box(-3.0, 0.07, 0.4, 1.0, 0.01, 1.0)
    decal_prim = g.primitive(p2, idx2, material=roundel, normals=n2, uv0=uv2, uv1=uv2)
    wings = g.mesh("wings", [wing_prim, decal_prim])

    p, n, uv, idx = box(0, 0.6, -2.8, 0.1, 1.2, 0.8)
    p2, n2, uv2, idx2 = box(0, 0.1, -2.8, 2.4, 0.08, 0.7)
    tail = g.mesh("tail", [g.primitive(p, idx, material=hull_mat, normals=n, uv0=uv),
                           g.primitive(p2, idx2, material=hull_mat, normals=n2, uv0=uv2)])

    p, n, uv, idx = box(0, 0, 0, 2.2, 0.2, 0.05)
    propeller = g.mesh("propeller", [g.primitive(p, idx, material=prop_mat, normals=n, uv0=uv)])

    # Flap: a strip along the right wing's trailing edge, from x = 1 to x = 4,
    # skinned to two bones; vertices are weighted by their distance along it.
    positions, normals, uvs, joints, weights, indices = [], [], [], [], [], []
    xs = [1.0, 2.0, 3.0, 4.0]
    for i, x in enumerate(xs):
        for z in (-0.3, -0.6):
            positions += [x, 0.0, z]
            normals += [0, 1, 0]
            uvs += [i / 3, 0 if z > -0.4 else 1]
            tip = {1.0: 0.0, 2.0: 0.0, 3.0: 0.5, 4.0: 1.0}[x]
            joints += [0, 1, 0, 0]
            weights += [1 - tip, tip, 0, 0]
    for i in range(len(xs) - 1):
        a = 2 * i
        indices += [a, a + 2, a + 3, a, a + 3, a + 1]
    flap = g.mesh("flap", [g.primitive(positions, indices, material=wing_mat, normals=normals, uv0=uvs,
                                       joints=joints, weights=weights)])

    flap_tip = g.node("Flap Tip", translation=[1.5, 0, 0], root=False)
    flap_root = g.node("Flap Root", translation=[1.0, 0, -0.6], children=[flap_tip], root=False)
    wings_node = g.node("Wings", mesh=wings, children=[flap_root], root=False)
    tail_node = g.node("Tail", mesh=tail, root=False)
    prop_node = g.node("Propeller", translation=[0, 0, 3.05], mesh=propeller, root=False)
    pilot = g.node("Pilot_virtual", translation=[0, 0.6, 0.6], root=False)
    exhaust = g.node("Exhaust_virtual", translation=[0.55, -0.2, 2.2], rotation=rotation_about((0, 1, 0), 90),
                     root=False)
    fuselage_node = g.node("Fuselage", mesh=fuselage, children=[wings_node, tail_node, prop_node, pilot, exhaust],
                           root=False)
    flap_node = g.node("Flap", mesh=flap, skin=g.skin([flap_root, flap_tip], [
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.0, 0, 0.6, 1,
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.5, 0, 0.6, 1]), root=False)
    g.node("Aircraft", children=[fuselage_node, flap_node])

    turns = [0.0, 0.25, 0.5, 0.75, 1.0]
    spin = []
    for t in turns:
        spin += rotation_about((0, 0, 1), 360 * t)
    swing = rotation_about((0, 0, 1), 0) + rotation_about((0, 0, 1), -25) + rotation_about((0, 0, 1), 0)
    g.animation("Flight", [
        (prop_node, "rotation", turns, spin),
        (flap_tip, "rotation", [0.0, 0.5, 1.0], swing),
    ])
    g.write(os.path.join(HERE, "aircraft.gltf"))


if __name__ == "__main__":
    main()
