// The triangles that cover a face of an Assimp mesh, as the mesh's own vertex
// indices: both Assimp hosts hand their plug-ins a file's polygons as
// hosts/common/polygon_cover.h cuts them, never as Assimp's triangulation,
// which covers some concave polygons with triangles outside them.
#pragma once

#include <array>
#include <vector>

#include "hosts/common/polygon_cover.h"

struct aiFace;
struct aiMesh;

class assimp_face_cover {
 public:
  // Vertex indices of one triangle, turning as the face turns.
  using triangle = std::array<unsigned, 3>;

  // The triangles that cover `face` of `mesh`, in the order they are to be
  // used: a triangle itself with its corners as the file gives them, a
  // polygon n - 2 triangles of its corners. False, with none, for a point or
  // a line and for a face that names a vertex the mesh does not hold. The
  // object keeps its working memory from one face to the next.
  bool Cut(const aiMesh& mesh, const aiFace& face, std::vector<triangle>& out);

 private:
  polygon_cover cover_;
  std::vector<polygon_cover::point> positions_;
  std::vector<polygon_cover::triangle> places_;
};
