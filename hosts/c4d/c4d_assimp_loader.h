#pragma once
// Builds a stand-in Cinema 4D document from a model file that Assimp reads
// (glTF, FBX, Collada, OBJ, 3DS and the rest), as an import into Cinema 4D
// makes one:
// - every node of the file becomes an object with the node's name and local
//   matrix: a node with exactly one mesh is that mesh's polygon object, any
//   other node a null object (5140) holding one polygon object per mesh;
//   Assimp's own root node (the file's axes and units) is folded into the
//   top-level objects;
// - a polygon object (5100) holds the mesh's points (point count exactly the
//   mesh's vertex count) and one polygon per triangle or quad (quads stay
//   quads, a face of more corners becomes the triangles that cover it,
//   concave or not, as hosts/common/polygon_cover.h cuts it; points and lines
//   make no polygon);
// - its tags: a Phong tag (5612) carrying the file's normals when it has any
//   (else the host's face normals), one UVW tag (5671) per uv set in set
//   order, a vertex colour tag (431000045) from colour set 0, and a texture
//   tag (5616) for the mesh's material, placed just before the UVW tag of the
//   uv set its diffuse texture uses, so that the plug-in pairs them; a mesh
//   without uvs whose material has no texture gets a UVW tag of zeros after
//   its texture tag, for the plug-in pairs every texture tag with a UVW tag
//   (a textured material on a mesh without uvs gets none: the plug-in reports
//   the missing UVW tag, and the user must unwrap that mesh);
// - one material per model material: its colour channel (0, enabled) with the
//   diffuse texture's file name (value 1002), and the diffuse colour as
//   parameter 2100; the placeholder material that Assimp adds for meshes
//   without one is left out, and such meshes get no texture tag.
//
// Units: the scene's unit is the metre. Every length (points and node
// translations) is converted into metres by the rule the 3ds Max host uses
// (hosts/common/model_units.h), so that a saver writing one scene unit as one
// unit writes the model at its true size, whatever unit its file counts in.
//
// Axes: Assimp hands every file over right-handed with +Y up once the file's
// declared axes (an FBX axis system, +Z up of 3MF and AMF) are turned into its
// own above the top-level objects, by the 3ds Max host's rule; Cinema 4D is
// left-handed with +Y up. The loader mirrors z, (x, y, z) -> (x, y, -z), in
// points, normals and matrices, and reverses every polygon's corner order so
// that faces keep the side they show. Texture v runs downwards in Cinema 4D,
// upwards in Assimp: v becomes 1 - v.
#include <cstddef>
#include <string>

#include "hosts/c4d/c4d_standin_scene.h"

namespace c4dstandin {

// Whether the command line's scene file is a scene text (".c4dscene") rather
// than a model file for Assimp.
bool IsSceneTextName(const std::string& path);

// Deepest node tree a model file may have. The plug-in walks a document's
// object tree recursively on the host's thread, as it does in the real host, so
// a deeper model is refused by the loader with the same message as any other
// unreadable file instead of overflowing that stack.
constexpr size_t kMaxModelDepth = 4096;

// Fills doc from the model file. False, with a text naming the file and
// Assimp's own reason, when Assimp cannot read it (or the unit it names is
// unknown); doc is then unchanged.
bool LoadModelFile(const std::string& path, document& doc, std::string& error);

}  // namespace c4dstandin
