/*
 * Turns an Assimp face into triangles of the mesh's own vertex indices: a triangle passes through
 * unchanged, and a larger polygon is cut by polygon_cover from its corner positions.
 */
#include "hosts/common/assimp_face_cover.h"

#include <assimp/mesh.h>

bool assimp_face_cover::Cut(const aiMesh& mesh, const aiFace& face, std::vector<triangle>& out) {
  out.clear();
  if (face.mNumIndices < 3 || face.mIndices == nullptr || mesh.mVertices == nullptr) return false;
  for (unsigned k = 0; k < face.mNumIndices; ++k) {
    // Every index is checked before any vertex is read, so a bad face leaves `out` empty.
    if (face.mIndices[k] >= mesh.mNumVertices) return false;
  }
  if (face.mNumIndices == 3) {
    out.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
    return true;
  }
  positions_.clear();
  for (unsigned k = 0; k < face.mNumIndices; ++k) {
    const aiVector3D& p = mesh.mVertices[face.mIndices[k]];
    positions_.push_back({p.x, p.y, p.z});
  }
  cover_.Cut(positions_, places_);
  for (const polygon_cover::triangle& t : places_) {
    // places_ holds corner numbers within the face (0 to n-1), which mIndices maps back to mesh
    // vertices.
    out.push_back({face.mIndices[t[0]], face.mIndices[t[1]], face.mIndices[t[2]]});
  }
  return true;
}
