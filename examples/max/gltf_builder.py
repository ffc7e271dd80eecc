"""A small glTF 2.0 writer: one .gltf file with its binary data embedded as a
base64 data URI, and optionally PNG images beside it. Enough for the example
models and the 3ds Max stand-in host's test models: nodes (TRS or matrix),
meshes with several primitives, normals, two uv sets, vertex colours, skins,
materials with texture maps and samplers, and node animations."""

import base64
import json
import struct
import zlib

FLOAT = 5126
USHORT = 5123
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963
REPEAT = 10497
CLAMP = 33071

_TYPES = {1: "SCALAR", 2: "VEC2", 3: "VEC3", 4: "VEC4", 16: "MAT4"}


class Gltf:
    def __init__(self):
        self.data = bytearray()
        self.doc = {
            "asset": {"version": "2.0", "generator": "orvex gltf_builder"},
            "scene": 0,
            "scenes": [{"nodes": []}],
            "nodes": [],
            "meshes": [],
            "accessors": [],
            "bufferViews": [],
            "buffers": [],
        }

    def _list(self, key):
        return self.doc.setdefault(key, [])

    def accessor(self, values, width, component=FLOAT, target=None, minmax=False):
        """values: flat list; width: components per element."""
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        fmt = "<%d%s" % (len(values), "f" if component == FLOAT else "H")
        self.data += struct.pack(fmt, *values)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(self.data) - offset}
        if target is not None:
            view["target"] = target
        self.doc["bufferViews"].append(view)
        acc = {
            "bufferView": len(self.doc["bufferViews"]) - 1,
            "componentType": component,
            "count": len(values) // width,
            "type": _TYPES[width],
        }
        if minmax:
            acc["min"] = [min(values[i::width]) for i in range(width)]
            acc["max"] = [max(values[i::width]) for i in range(width)]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def image(self, uri):
        self._list("images").append({"uri": uri})
        return len(self.doc["images"]) - 1

    def texture(self, uri, wrap_s=REPEAT, wrap_t=REPEAT):
        self._list("samplers").append({"wrapS": wrap_s, "wrapT": wrap_t})
        self._list("textures").append({"source": self.image(uri), "sampler": len(self.doc["samplers"]) - 1})
        return len(self.doc["textures"]) - 1

    def material(self, name, base_colour=None, base_texture=None, tex_coord=0, normal_texture=None,
                 emissive_texture=None, uv_scale=None):
        mat = {"name": name, "pbrMetallicRoughness": {"metallicFactor": 0.0, "roughnessFactor": 0.8}}
        if base_colour is not None:
            mat["pbrMetallicRoughness"]["baseColorFactor"] = base_colour
        if base_texture is not None:
            info = {"index": base_texture, "texCoord": tex_coord}
            if uv_scale is not None:
                info["extensions"] = {"KHR_texture_transform": {"scale": [uv_scale, uv_scale]}}
                self._list("extensionsUsed")
                if "KHR_texture_transform" not in self.doc["extensionsUsed"]:
                    self.doc["extensionsUsed"].append("KHR_texture_transform")
            mat["pbrMetallicRoughness"]["baseColorTexture"] = info
        if normal_texture is not None:
            mat["normalTexture"] = {"index": normal_texture}
        if emissive_texture is not None:
            mat["emissiveTexture"] = {"index": emissive_texture}
        self._list("materials").append(mat)
        return len(self.doc["materials"]) - 1

    def primitive(self, positions, indices, material=None, normals=None, uv0=None, uv1=None, colours=None,
                  joints=None, weights=None):
        prim = {"attributes": {"POSITION": self.accessor(positions, 3, target=ARRAY_BUFFER, minmax=True)},
                "indices": self.accessor(indices, 1, USHORT, ELEMENT_ARRAY_BUFFER)}
        if normals is not None:
            prim["attributes"]["NORMAL"] = self.accessor(normals, 3, target=ARRAY_BUFFER)
        if uv0 is not None:
            prim["attributes"]["TEXCOORD_0"] = self.accessor(uv0, 2, target=ARRAY_BUFFER)
        if uv1 is not None:
            prim["attributes"]["TEXCOORD_1"] = self.accessor(uv1, 2, target=ARRAY_BUFFER)
        if colours is not None:
            prim["attributes"]["COLOR_0"] = self.accessor(colours, 4, target=ARRAY_BUFFER)
        if joints is not None:
            prim["attributes"]["JOINTS_0"] = self.accessor(joints, 4, USHORT, ARRAY_BUFFER)
        if weights is not None:
            prim["attributes"]["WEIGHTS_0"] = self.accessor(weights, 4, target=ARRAY_BUFFER)
        if material is not None:
            prim["material"] = material
        return prim

    def mesh(self, name, primitives):
        self.doc["meshes"].append({"name": name, "primitives": primitives})
        return len(self.doc["meshes"]) - 1

    def node(self, name, translation=None, rotation=None, scale=None, matrix=None, mesh=None, skin=None,
             children=None, root=True):
        n = {"name": name}
        for key, value in (("translation", translation), ("rotation", rotation), ("scale", scale),
                           ("matrix", matrix), ("mesh", mesh), ("skin", skin)):
            if value is not None:
                n[key] = value
        if children:
            n["children"] = children
        self.doc["nodes"].append(n)
        index = len(self.doc["nodes"]) - 1
        if root:
            self.doc["scenes"][0]["nodes"].append(index)
        return index

    def skin(self, joints, inverse_bind_matrices):
        """inverse_bind_matrices: flat list of 16 floats per joint (column-major)."""
        self._list("skins").append({"joints": joints,
                                    "inverseBindMatrices": self.accessor(inverse_bind_matrices, 16)})
        return len(self.doc["skins"]) - 1

    def animation(self, name, channels):
        """channels: list of (node, path, times, flat values)."""
        anim = {"name": name, "channels": [], "samplers": []}
        for node, path, times, values in channels:
            width = 4 if path == "rotation" else 3
            anim["samplers"].append({"input": self.accessor(times, 1, minmax=True),
                                     "output": self.accessor(values, width), "interpolation": "LINEAR"})
            anim["channels"].append({"sampler": len(anim["samplers"]) - 1, "target": {"node": node, "path": path}})
        self._list("animations").append(anim)

    def write(self, path):
        doc = dict(self.doc)
        doc["buffers"] = [{"byteLength": len(self.data),
                           "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(self.data)).decode()}]
        for key in [k for k, v in doc.items() if isinstance(v, list) and not v and k != "buffers"]:
            del doc[key]
        with open(path, "w", newline="\n") as out:
            json.dump(doc, out, indent=1)
            out.write("\n")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b): an 8-bit RGB PNG."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)
