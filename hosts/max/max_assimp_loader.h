// Loads a model file that Assimp reads (glTF 2.0, FBX, Collada, OBJ, 3DS and
// the rest) into an in-memory 3ds Max scene:
// - the node tree with names and local transforms, turned from the file's
//   declared axes (an FBX axis system, +Z up of 3MF and AMF) into Assimp's
//   +Y up and from there to the host's +Z up, both above the top-level nodes;
//   a root node that the reader adds is folded into its children;
// - lengths in the scene's unit, the centimetre, as an import converts them
//   (hosts/common/model_units.h, the Cinema 4D host's rule too): a metre of
//   the model (glTF's unit, a Collada file's <unit> as Assimp
//   applies it, and the unit of files without one) is 100 host units, an FBX
//   file unit is its "UnitScaleFactor" in centimetres, a 3MF or AMF unit the
//   one its `unit` attribute names (the millimetre without one; a file naming
//   an unknown unit is refused). Points, node and animation translations take
//   it; rotations, scales, normals and uvs not;
// - a node with meshes shows one mesh object: its meshes joined, faces carrying
//   the index of their material among the node's materials; a node with two or
//   more materials gets a "Multi/Sub-Object" material over them, a node with
//   one gets that material itself;
// - faces as the file gives them: a triangle with its corners in the file's
//   order, a polygon of more corners as the triangles that cover it, cut as
//   the AC3D and Cinema 4D hosts cut theirs (hosts/common/assimp_face_cover.h):
//   a convex one as the fan around its first corner where that fan covers it,
//   any other without triangles outside it or facing backwards, a quad along
//   the diagonal the Cinema 4D plug-in would take;
// - per vertex: normal (the file's, else made from those triangles), every
//   uv set (set 0 is the texture vertices and map channel 1, set k is map
//   channel k + 1), colour and alpha of colour set 0. A mesh whose file gives
//   no normals has a vertex for each corner of each of the file's faces, as an
//   OBJ file's has, whether its file shares vertices between faces or not, and
//   gets the normals that OBJ would: the normals of the faces meeting at a
//   place, added and made unit (never one face's normal alone on another
//   face's corner);
// - a node whose meshes hold only points or lines shows an object of no kind
//   the exporter takes (the host's shapes);
// - bones (nodes that a mesh's skin names) become bone objects, cameras and
//   lights their objects, every other node without mesh a helper;
// - "Standard" materials with their texture maps in the matching slots, the
//   tiling from the wrap mode and the uv scaling;
// - skins with their bones and per-vertex weights;
// - the first animation as keyed local transforms over the scene's range
//   (4800 ticks a second, from tick 0 to the animation's end).
#pragma once

#include <cstddef>
#include <string>

#include "hosts/max/max_scene.h"

// What the file held, counted over its meshes (a mesh shown by several nodes
// once). Points and lines are read but have no surface, so they are not part
// of the scene.
struct max_assimp_load_report {
  size_t triangles = 0;
  size_t lines = 0;
  size_t points = 0;
};

struct max_assimp_loader {
  // False, with a reason that names the file and Assimp's own reason, when the
  // file cannot be read (a node tree deeper than assimp_import::kMaxDepth and
  // a unit no reader knows included); `scene` then holds nothing of it.
  static bool Load(const std::string& path, max_scene& scene, std::string* error,
                   max_assimp_load_report* report = nullptr);
};
