// Quads through c4d-standin and the R19 plug-in, from a scene text and from a
// model file: the written triangles cover each quad exactly, concave ones
// included, and all face the way the quad's own split faces; a quad folded
// out of its plane is split, by the rule the stand-in hosts' polygon cover
// splits quads by (core/tmface_split.h), along a diagonal that leaves no
// triangle facing back wherever one does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tmface_split.h"
#include "models/tmmodels_startup.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using P = std::array<double, 3>;

// What the triangles of a written file cover: the sum of their areas, and
// how many face against `facing` (or lie flat across it).
struct cover {
  double area = 0;
  int triangles = 0;
  int backwards = 0;
};

// False when the file does not read back.
bool FileCover(const std::string& path, const P& facing, cover& out) {
  tmxglscene_impexp scene;
  tm2file file;
  const bool loaded =
      file.LoadFile(tmstring(path.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring());
  for (tmxglmaterial_impexp* m : scene.material_list) delete m;
  if (!loaded) return false;
  for (const tmxglgeometry_impexp& g : scene.geometry_list) {
    for (const tmxglpatch_impexp& patch : g.patch_list) {
      const auto at = [&](uint32_t corner) {
        const double* v = patch.vertex_list.Data() +
                          static_cast<uint64_t>(patch.index_list[corner]) * patch.vertex_format_size +
                          patch.vertex_attrib_offset[0];
        return P{v[0], v[1], v[2]};
      };
      for (uint32_t f = 0; f < patch.num_faces; ++f) {
        const P a = at(3 * f), b = at(3 * f + 1), c = at(3 * f + 2);
        const P u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const P w = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const P n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        out.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ++out.triangles;
        if (!(n[0] * facing[0] + n[1] * facing[1] + n[2] * facing[2] > 0.0)) ++out.backwards;
      }
    }
  }
  return true;
}

// The outline of each case in its own plane, counter-clockwise; rotation r
// starts the quad at its corner r.
struct quad_case {
  const char* name;
  std::array<std::array<double, 2>, 4> outline;
  double area;
};

// The arrow's notch is its last corner: the split along the first and third
// corner runs outside it whenever the notch is the quad's second or fourth.
// The kite, its notch turned outwards, is convex.
const quad_case kQuads[] = {
    {"arrow", {{{0, 0}, {4, 2}, {0, 4}, {1, 2}}}, 6},
    {"kite", {{{0, 0}, {4, 2}, {0, 4}, {-1, 2}}}, 10},
};

class c4d_quad_split_test : public orvex_test::temp_folder_test {
 protected:
  c4d_quad_split_test() : temp_folder_test("c4d_quads_") {}

  void Write(const std::string& name, const std::string& text) { std::ofstream(In(name), std::ios::binary) << text; }

  // A save through c4d-standin's 1:1 saver; exit status.
  int Save(const std::string& source, const std::string& work) {
    const std::string line = std::string("'") + ORVEX_BINARY_DIR + "/c4d-standin' --plugin '" + ORVEX_PLUGIN_DIR +
                             "/orvex-c4d-r19-to-qgd.cdl64' --cwd '" + In(work) + "' --report '" + In(work) +
                             ".report.txt' save 1002962 '" + In(source) + "' '" + In(work) + "/x.qgd' >'" +
                             In(work) + ".stdout.txt' 2>'" + In(work) + ".stderr.txt'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Each quad in its four starting corners, from a scene text (the outline's
// (u, v) at the host's (u, 0, v), so the file holds it at (u, v, 0)) and from
// an OBJ face (the outline's (u, v) at (u, v, 0); the loader hands the
// plug-in its corners reversed with z mirrored, and the file holds (u, 0, v)).
// A quad's own split faces against its turning order: down the file's z in
// the first case, down its y in the second. Two of the arrow's four starts
// per source gave area 10, one triangle reaching outside and facing backwards.
TEST_F(c4d_quad_split_test, every_start_of_a_quad_covers_it_once_facing_one_way) {
  tmmodels_startup::ForCinema4D();
  struct source {
    const char* suffix;
    P facing;
  };
  const source kSources[] = {{"c4dscene", {0, 0, -1}}, {"obj", {0, -1, 0}}};
  for (const quad_case& q : kQuads) {
    for (const source& s : kSources) {
      for (int r = 0; r < 4; ++r) {
        const std::string name = std::string(q.name) + "_" + std::to_string(r) + "." + s.suffix;
        SCOPED_TRACE(name);
        std::string text;
        if (std::string(s.suffix) == "c4dscene") {
          text = "object Quad 5100\n  points";
          for (const auto& p : q.outline) text += " " + std::to_string(p[0]) + ",0," + std::to_string(p[1]);
          text += "\n  polygons ";
          for (int k = 0; k < 4; ++k) text += std::to_string((r + k) % 4) + (k < 3 ? "," : "\n");
        } else {
          text = "o Quad\n";
          for (const auto& p : q.outline) text += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " 0\n";
          text += "f";
          for (int k = 0; k < 4; ++k) text += " " + std::to_string((r + k) % 4 + 1);
          text += "\n";
        }
        Write(name, text);
        const std::string work = "work_" + name;
        ASSERT_EQ(Save(name, work), 0) << orvex_test::ReadText(In(work + ".stderr.txt"));
        cover c;
        ASSERT_TRUE(FileCover(In(work + "/x.qgd"), s.facing, c));
        EXPECT_EQ(c.triangles, 2);
        EXPECT_NEAR(c.area, q.area, 1e-9);
        EXPECT_EQ(c.backwards, 0);
      }
    }
  }
}

P Sub(const P& a, const P& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P CrossOf(const P& u, const P& w) {
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}
double DotOf(const P& u, const P& w) { return u[0] * w[0] + u[1] * w[1] + u[2] * w[2]; }
double LengthOf(const P& u) { return std::sqrt(DotOf(u, u)); }

// Random quads whose corners lie up to 20 % of their size out of their plane,
// in a scene text object of their own: where one diagonal leaves a triangle
// facing against the quad's (Newell) normal and the other none, the plug-in
// splits along the other, as the hosts' cover does; its two triangles then
// both face the way the quad's own split faces (against its turning order).
// Quads whose a-c split leaves no triangle facing back keep it. The
// plug-in's own rule did so before; the rule is now the one the hosts' cover
// uses too, whose split turned a triangle of some of these back.
TEST_F(c4d_quad_split_test, a_folded_quad_is_split_so_that_no_triangle_faces_back) {
  tmmodels_startup::ForCinema4D();
  std::mt19937 random(2539);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::array<P, 4>> quads;
  std::vector<bool> needs_across;
  int across = 0;
  while (quads.size() < 60) {
    std::array<P, 4> q;
    for (int k = 0; k < 4; ++k) {
      const double angle = M_PI / 2 * (k + 0.9 * (unit(random) - 0.5));
      const double r = 0.1 + 0.9 * unit(random);
      q[static_cast<size_t>(k)] = {r * std::cos(angle), r * std::sin(angle), 0.2 * (2 * unit(random) - 1)};
    }
    const P normal = CrossOf(Sub(q[2], q[0]), Sub(q[3], q[1]));
    const auto back = [&](int a, int b, int c) {
      return DotOf(CrossOf(Sub(q[static_cast<size_t>(b)], q[static_cast<size_t>(a)]),
                           Sub(q[static_cast<size_t>(c)], q[static_cast<size_t>(a)])),
                   normal) < 0;
    };
    const bool ac_back = back(0, 1, 2) || back(0, 2, 3);
    const bool bd_back = back(0, 1, 3) || back(1, 2, 3);
    if (ac_back && bd_back) continue;
    // As many quads that need b-d as ones that keep a-c.
    if (ac_back ? across >= 30 : static_cast<int>(quads.size()) - across >= 30) continue;
    across += ac_back ? 1 : 0;
    quads.push_back(q);
    needs_across.push_back(ac_back);
  }
  std::string text = "object Quads 5100\n  points";
  char number[40];
  for (const auto& q : quads) {
    for (const P& p : q) {
      text += " ";
      for (int i = 0; i < 3; ++i) {
        std::snprintf(number, sizeof number, "%.17g", p[static_cast<size_t>(i)]);
        text += std::string(number) + (i < 2 ? "," : "");
      }
    }
  }
  text += "\n  polygons";
  for (size_t k = 0; k < quads.size(); ++k) {
    text += " " + std::to_string(4 * k) + "," + std::to_string(4 * k + 1) + "," + std::to_string(4 * k + 2) +
            "," + std::to_string(4 * k + 3);
  }
  Write("folded.c4dscene", text + "\n");
  ASSERT_EQ(Save("folded.c4dscene", "work_folded"), 0) << orvex_test::ReadText(In("work_folded.stderr.txt"));

  // The written triangles in order, two a quad, in the file's axes: the
  // host's (x, y, z) is the file's (x, z, y).
  std::vector<std::array<P, 3>> triangles;
  tmxglscene_impexp scene;
  tm2file file;
  ASSERT_TRUE(file.LoadFile(tmstring(In("work_folded/x.qgd").c_str()),
                            {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring()));
  for (tmxglmaterial_impexp* m : scene.material_list) delete m;
  for (const tmxglgeometry_impexp& g : scene.geometry_list) {
    for (const tmxglpatch_impexp& patch : g.patch_list) {
      for (uint32_t f = 0; f < patch.num_faces; ++f) {
        std::array<P, 3> t;
        for (uint32_t k = 0; k < 3; ++k) {
          const double* v = patch.vertex_list.Data() +
                            static_cast<uint64_t>(patch.index_list[3 * f + k]) * patch.vertex_format_size +
                            patch.vertex_attrib_offset[0];
          t[k] = {v[0], v[2], v[1]};
        }
        triangles.push_back(t);
      }
    }
  }
  ASSERT_EQ(triangles.size(), 2 * quads.size());
  for (size_t k = 0; k < quads.size(); ++k) {
    SCOPED_TRACE("quad " + std::to_string(k));
    const auto& q = quads[k];
    const double* const corners[4] = {q[0].data(), q[1].data(), q[2].data(), q[3].data()};
    const bool split_across = tmface_split::SplitAcross(corners);
    const P normal = CrossOf(Sub(q[2], q[0]), Sub(q[3], q[1]));
    const auto area = [&](int a, int b, int c) {
      return LengthOf(CrossOf(Sub(q[static_cast<size_t>(b)], q[static_cast<size_t>(a)]),
                              Sub(q[static_cast<size_t>(c)], q[static_cast<size_t>(a)]))) /
             2;
    };
    const double expected = split_across ? area(0, 1, 3) + area(1, 2, 3) : area(0, 1, 2) + area(0, 2, 3);
    double written = 0;
    for (size_t t = 2 * k; t < 2 * k + 2; ++t) {
      const P n = CrossOf(Sub(triangles[t][1], triangles[t][0]), Sub(triangles[t][2], triangles[t][0]));
      written += LengthOf(n) / 2;
      EXPECT_LT(DotOf(n, normal), 0.0) << "triangle " << t - 2 * k << " faces back";
    }
    EXPECT_NEAR(written, expected, 1e-12);
    EXPECT_EQ(split_across, needs_across[k]);
  }
}

}  // namespace
