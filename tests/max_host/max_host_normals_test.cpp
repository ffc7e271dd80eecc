// Normals that max-standin makes for a model whose file has none: the same
// box, 1 x 2 x 3 m with its corner at the origin, in formats whose faces share
// their corners' vertices (PLY, OFF, glTF, 3MF, AMF) and in OBJ, whose faces
// never share one, is written with the same vertices, each a position and a
// normal, in the geometry file read back through the models' loader; no
// corner of a triangle carries a normal at right angles to it or against it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/max/max_host_fixture.h"
#include "tests/support/geometry_bounds.h"
#include "tests/support/print_models.h"

namespace {

namespace fs = std::filesystem;
using vec = std::array<double, 3>;

// The box's corners as in print_models.h (bit 0 of the index for x, bit 1 for
// y, bit 2 for z) and its six sides as quads facing out; the triangles are
// orvex_test::kBoxTriangles, two a side.
constexpr double kSize[3] = {1, 2, 3};
constexpr int kBoxQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// Corner k's coordinates; `turned` gives them as they lie once a +Z up
// file's axes are turned into +Y up ones, (x, y, z) as (x, z, -y).
std::string Corner(int k, const char* between, bool turned = false) {
  const std::string x = std::to_string(k & 1 ? kSize[0] : 0), y = std::to_string(k & 2 ? kSize[1] : 0),
                    z = std::to_string(k & 4 ? kSize[2] : 0);
  if (turned) return x + between + z + between + (k & 2 ? "-" : "") + y;
  return x + between + y + between + z;
}

// Faces of the box, as triangles or as quads.
std::vector<std::vector<int>> Faces(bool quads) {
  std::vector<std::vector<int>> faces;
  if (quads) {
    for (const auto& q : kBoxQuads) faces.push_back({q[0], q[1], q[2], q[3]});
  } else {
    for (const auto& t : orvex_test::kBoxTriangles) faces.push_back({t[0], t[1], t[2]});
  }
  return faces;
}

std::string Obj(bool quads, bool turned = false) {
  std::string text = "o Box\n";
  for (int k = 0; k < 8; ++k) text += "v " + Corner(k, " ", turned) + "\n";
  for (const auto& face : Faces(quads)) {
    text += "f";
    for (int k : face) text += " " + std::to_string(k + 1);
    text += "\n";
  }
  return text;
}

// PLY and OFF list each face as its corner count and the vertices' indices.
std::string FaceLines(bool quads) {
  std::string text;
  for (const auto& face : Faces(quads)) {
    text += std::to_string(face.size());
    for (int k : face) text += " " + std::to_string(k);
    text += "\n";
  }
  return text;
}

std::string Ply(bool quads) {
  std::string text =
      "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
      "element face " +
      std::to_string(Faces(quads).size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int k = 0; k < 8; ++k) text += Corner(k, " ") + "\n";
  return text + FaceLines(quads);
}

std::string Off(bool quads) {
  std::string text = "OFF\n8 " + std::to_string(Faces(quads).size()) + " 0\n";
  for (int k = 0; k < 8; ++k) text += Corner(k, " ") + "\n";
  return text + FaceLines(quads);
}

// A glTF box of indexed triangles without normals; its buffer beside it.
std::string Gltf(const fs::path& folder) {
  std::string buffer;
  const auto put = [&buffer](const void* data, size_t size) {
    buffer.append(static_cast<const char*>(data), size);
  };
  for (int k = 0; k < 8; ++k) {
    const float p[3] = {k & 1 ? float(kSize[0]) : 0.0f, k & 2 ? float(kSize[1]) : 0.0f, k & 4 ? float(kSize[2]) : 0.0f};
    put(p, sizeof p);  // little-endian, as glTF's buffers are on this machine
  }
  for (const auto& t : orvex_test::kBoxTriangles) {
    for (int k : t) {
      const uint16_t index = static_cast<uint16_t>(k);
      put(&index, sizeof index);
    }
  }
  std::ofstream(folder / "box.bin", std::ios::binary) << buffer;
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
         "\"nodes\":[{\"name\":\"Box\",\"mesh\":0}],"
         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
         "\"buffers\":[{\"byteLength\":168,\"uri\":\"box.bin\"}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":96},{\"buffer\":0,\"byteOffset\":96,\"byteLength\":72}],"
         "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":8,\"type\":\"VEC3\","
         "\"min\":[0,0,0],\"max\":[1,2,3]},"
         "{\"bufferView\":1,\"componentType\":5123,\"count\":36,\"type\":\"SCALAR\"}]}";
}

// A written vertex: its position and its unit normal, placed as the file
// places them.
struct written_vertex {
  vec position;
  vec normal;
};

double Dot(const vec& a, const vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vertices of a written geometry file, and the smallest cosine between a
// triangle's own normal and the normal at one of its corners; false when the
// file does not read back or has no normals.
bool VerticesOf(const std::string& file, std::vector<written_vertex>& vertices, double& least_cosine) {
  bool normals = true;
  least_cosine = 1;
  const bool loaded = orvex_test::VisitPatches(file, [&](const tmxglpatch_impexp& patch,
                                                         const tmxglpatch_impexp::extent& e,
                                                         const auto& position, const auto& place) {
    const int32_t at = patch.vertex_attrib_offset[1];
    normals = normals && patch.vertex_attrib_size[1] == 3 && at >= 0 && at + 3 <= patch.vertex_format_size;
    if (!normals) return;
    // A direction turns with the geometry's matrix but does not move with it.
    const double origin[3] = {0, 0, 0};
    const vec moved = place(origin);
    const auto normal = [&](uint64_t v) {
      vec n = place(patch.vertex_list.Data() + v * patch.vertex_format_size + at);
      for (int k = 0; k < 3; ++k) n[k] -= moved[k];
      const double length = std::sqrt(Dot(n, n));
      if (length > 0) {
        for (double& x : n) x /= length;
      }
      return n;
    };
    const auto point = [&](uint64_t v) { return place(position(v)); };
    for (uint64_t v = 0; v < e.vertex_count; ++v) vertices.push_back({point(v), normal(v)});
    for (uint64_t f = 0; f < e.face_count; ++f) {
      if (!patch.FaceInRange(f, e.vertex_count)) continue;
      const uint32_t* corners = patch.index_list.Data() + 3 * f;
      const vec a = point(corners[0]), b = point(corners[1]), c = point(corners[2]);
      const vec u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      vec n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const double length = std::sqrt(Dot(n, n));
      if (length == 0) continue;
      for (double& x : n) x /= length;
      for (int k = 0; k < 3; ++k) {
        const vec m = normal(corners[k]);
        least_cosine = std::min(least_cosine, Dot(n, m));
      }
    }
  });
  return loaded && normals;
}

bool Near(const vec& a, const vec& b) {
  return std::fabs(a[0] - b[0]) < 1e-5 && std::fabs(a[1] - b[1]) < 1e-5 && std::fabs(a[2] - b[2]) < 1e-5;
}

// Every vertex of `some` has one in `all` at the same place with the same normal.
bool Within(const std::vector<written_vertex>& some, const std::vector<written_vertex>& all, std::string& missing) {
  for (const written_vertex& v : some) {
    bool found = false;
    for (const written_vertex& w : all) found = found || (Near(v.position, w.position) && Near(v.normal, w.normal));
    if (!found) {
      missing = "(" + std::to_string(v.position[0]) + ", " + std::to_string(v.position[1]) + ", " +
                std::to_string(v.position[2]) + ") normal (" + std::to_string(v.normal[0]) + ", " +
                std::to_string(v.normal[1]) + ", " + std::to_string(v.normal[2]) + ")";
      return false;
    }
  }
  return true;
}

class max_host_normals : public max_host_test {
 protected:
  // Exports `model` with the exporter's defaults and reads its vertices back.
  void Export(const fs::path& model, std::vector<written_vertex>& vertices, double& least_cosine) {
    const fs::path work = NewFolder("work");
    const fs::path options = NewFolder("options");
    const fs::path written = work / "model.qgd";
    const max_program_run run =
        RunProgram({"--scene", model.string(), "--file", written.string(), "--plugcfg", options.string()}, work);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(VerticesOf(written.string(), vertices, least_cosine));
  }
};

// The box's triangles and its quads, each as the OBJ box and in the formats
// that share vertices. Before, the shared corners kept the normal of the last
// face that used them: a box corner's normal lay in the plane of the other
// sides meeting there. The 3MF and AMF boxes are in millimetres and +Z up
// and +Z up, so they are held against an OBJ box of the same place and size in
// +Y up.
TEST_F(max_host_normals, a_box_without_normals_gets_the_obj_boxs_normals_in_every_format) {
  struct format_case {
    const char* name;
    int reference;  // the OBJ box: 0 of triangles, 1 of quads, 2 of triangles turned
  };
  const format_case cases[] = {{"box.ply", 0}, {"box.off", 0}, {"box.gltf", 0}, {"box.3mf", 2},
                               {"box.amf", 2},  {"quads.ply", 1}, {"quads.off", 1}};
  const char* const references[] = {"box.obj", "quads.obj", "turned.obj"};
  const fs::path models = NewFolder("models");
  std::ofstream(models / "box.obj") << Obj(false);
  std::ofstream(models / "quads.obj") << Obj(true);
  std::ofstream(models / "turned.obj") << Obj(false, true);
  std::ofstream(models / "box.ply") << Ply(false);
  std::ofstream(models / "quads.ply") << Ply(true);
  std::ofstream(models / "box.off") << Off(false);
  std::ofstream(models / "quads.off") << Off(true);
  std::ofstream(models / "box.gltf") << Gltf(models);
  ASSERT_TRUE(orvex_test::Write3mf((models / "box.3mf").string(),
                                   orvex_test::Box3mfModel("unit=\"millimeter\"", 1000, 2000, 3000)));
  std::ofstream(models / "box.amf") << orvex_test::BoxAmf("unit=\"millimeter\"", 1000, 2000, 3000);

  std::vector<written_vertex> obj[3];
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(references[r]);
    double least_cosine = 0;
    Export(models / references[r], obj[r], least_cosine);
    ASSERT_FALSE(obj[r].empty());
    EXPECT_GT(least_cosine, 0.3);
  }
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<written_vertex> vertices;
    double least_cosine = 0;
    Export(models / c.name, vertices, least_cosine);
    EXPECT_GT(least_cosine, 0.3) << "a corner's normal at right angles to its triangle or against it";
    std::string missing;
    EXPECT_TRUE(Within(vertices, obj[c.reference], missing)) << "not in the OBJ box: " << missing;
    EXPECT_TRUE(Within(obj[c.reference], vertices, missing)) << "only in the OBJ box: " << missing;
  }
}

}  // namespace
