// Saves through the stand-in Cinema 4D host, in this process: the plug-in's
// export units are linked as a static library and reach the host through the
// framework's table, as inside the deliverable.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "hosts/c4d/c4d_standin_host.h"
#include "models/tmmodels_startup.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/orvex_test_support.h"

namespace c4d_export_test {

using c4dstandin::document;
using c4dstandin::object;
using c4dstandin::tag;

constexpr int32_t kPolygon = 5100;
constexpr int32_t kNull = 5140;
constexpr int32_t kInstance = 5126;
constexpr int32_t kReference = 200000118;
constexpr int32_t kTagPhong = 5612;
constexpr int32_t kTagTexture = 5616;
constexpr int32_t kTagUvw = 5671;
constexpr int32_t kTagSelection = 5673;
constexpr int32_t kTagVertexMap = 5682;
constexpr int32_t kTagVertexColor = 431000045;

// A scene read back from a written geometry file; it owns the materials the
// reader made.
struct loaded_scene {
  tmxglscene_impexp scene;
  bool loaded = false;
  ~loaded_scene() {
    for (tmxglmaterial_impexp* m : scene.material_list) delete m;
  }
};

inline std::unique_ptr<loaded_scene> LoadScene(const std::string& path) {
  auto out = std::make_unique<loaded_scene>();
  tm2file file;
  out->loaded = file.LoadFile(tmstring(path.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &out->scene},
                              tmstring());
  return out;
}

// The positions of a patch's vertices, in order.
inline std::vector<std::vector<double>> Slot(const tmxglpatch_impexp& patch, int slot) {
  std::vector<std::vector<double>> out;
  const int32_t offset = patch.vertex_attrib_offset[slot];
  const int32_t size = patch.vertex_attrib_size[slot];
  if (offset < 0) return out;
  for (uint32_t v = 0; v < patch.num_vertices; ++v) {
    const double* vertex = patch.vertex_list.Data() + static_cast<uint64_t>(v) * patch.vertex_format_size;
    out.emplace_back(vertex + offset, vertex + offset + size);
  }
  return out;
}

inline std::vector<uint32_t> FaceAttributes(const tmxglpatch_impexp& patch) {
  return std::vector<uint32_t>(patch.face_attrib_list.begin(), patch.face_attrib_list.end());
}

inline std::vector<std::string> Texts(const tmslist<tmstring>& list) {
  std::vector<std::string> out;
  for (const tmstring& t : list) out.push_back(orvex_test::Narrow(t));
  return out;
}

// A unit quad in the host's x-z plane, offset by (x, y, z).
inline object& AddQuad(document& doc, const std::u16string& name, double x = 0, double y = 0, double z = 0) {
  object& o = doc.AddObject(name, kPolygon);
  o.SetOffset(x, y, z);
  o.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  o.polygons = {0, 1, 2, 3};
  return o;
}

inline object& AddChildQuad(object& parent, const std::u16string& name, double x = 0, double y = 0, double z = 0) {
  object& o = parent.AddChild(name, kPolygon);
  o.SetOffset(x, y, z);
  o.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  o.polygons = {0, 1, 2, 3};
  return o;
}

// A UVW tag with zeros for every polygon of the object.
inline tag& AddUvw(object& o, const std::u16string& name = u"UVW") {
  tag& t = o.AddTag(kTagUvw, name);
  t.uvw.assign(static_cast<size_t>(o.PolygonCount()), std::array<double, 12>{});
  return t;
}

class save_test : public orvex_test::temp_folder_test {
 protected:
  save_test() : temp_folder_test("c4d_export_") {}

  void SetUp() override {
    temp_folder_test::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    orvex_test::KeepLogInMemory();
    tmmodels_startup::ForCinema4D();  // as the plug-in does at load
    host_ = std::make_unique<c4dstandin::host>();
    c4d_framework::KeepTable(host_->Table());
    doc_ = &host_->NewDocument();
    history_start_ = tmlog::GetHistory().Length();
    // The platform's message boxes are process-wide: those of earlier tests
    // in this process are not this test's.
    events_start_ = host_->Events().size();
  }

  void TearDown() override {
    EXPECT_TRUE(host_->Violations().empty()) << host_->Report();
    EXPECT_TRUE(host_->Live().AllZero()) << host_->Report();
    std::filesystem::current_path(previous_);
    temp_folder_test::TearDown();
  }

  c4dhost_document Handle(document& doc) { return host_->DocumentHandle(doc); }

  // One save through the geometry driver; `errors` receives the kept errors.
  int32_t Save(const std::string& name, double scale = 1.0, bool text_twin = false, int32_t flags = 1) {
    c4d_orvex_export_context context;
    context.options.write_text_format_qgd = text_twin;
    context.max_instance_copies = max_instance_copies_;
    const c4d_host_filename file = c4d_host_filename::FromString(c4d_host_string::FromText8(name.c_str()));
    const int32_t result = c4d_orvex_export::ExportGeometry(context, file.Get(), Handle(*doc_), flags, scale);
    errors_ = Texts(context.errors);
    return result;
  }

  int32_t SavePlace(const std::string& name) {
    c4d_orvex_export_context context;
    const c4d_host_filename file = c4d_host_filename::FromString(c4d_host_string::FromText8(name.c_str()));
    const int32_t result = c4d_orvex_export::ExportPlace(context, file.Get(), Handle(*doc_), 1);
    errors_ = Texts(context.errors);
    host_->SyncMessageBoxes();
    return result;
  }

  std::vector<std::u16string> Dialogs(c4dstandin::event::type kind) {
    std::vector<std::u16string> out;
    const std::vector<c4dstandin::event>& events = host_->Events();
    for (size_t i = events_start_; i < events.size(); ++i) {
      if (events[i].kind == kind) out.push_back(events[i].name);
    }
    return out;
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  // The log of this test.
  std::string History() const { return orvex_test::Narrow(tmlog::GetHistory().Tail(history_start_)); }

  std::filesystem::path previous_;
  std::unique_ptr<c4dstandin::host> host_;
  document* doc_ = nullptr;
  std::vector<std::string> errors_;
  uint64_t max_instance_copies_ = c4d_orvex_export_context::kMaxInstanceCopies;
  uint64_t history_start_ = 0;
  size_t events_start_ = 0;
};

}  // namespace c4d_export_test
