// The export callback and the object walk: the selected objects (or the whole
// scene) become geometries, objects named "..._virtual" become virtual
// geometries, and the scene is written as one geometry file.

#include <array>
#include <cmath>

#include "ac3d/orvex_ac3d_to_qgd.h"
#include "core/tmlog.h"
#include "models/tmexport_rules.h"
#include "models/tmxglscene_impexp.h"

namespace {

using orvex_ac3d_to_qgd::FromHostText;
using orvex_ac3d_to_qgd::kTag;
using orvex_ac3d_to_qgd::LogObjectBounds;

// The scene holds its materials by pointer only and its Clear frees only the
// pointer array: the export destroys what its scene still points at, also when
// the export ends early.
struct export_scene_guard {
  tmxglscene_impexp& scene;
  ~export_scene_guard() {
    tmxglmaterial_owner owner;
    for (tmxglmaterial_impexp* material : scene.material_list) owner.Adopt(material);
    scene.Clear();
  }
};

bool EndsWith(const tmstring& text, const char* ending) {
  const tmstring tail(ending);
  return text.Length() >= tail.Length() && text.Tail(text.Length() - tail.Length()) == tail;
}

// A url made only of digits, '-', '.', '(' and ')' (an empty one too) holds a
// rotation angle in degrees.
bool IsAngleText(const tmstring& url) {
  for (uint64_t i = 0; i < url.Length(); ++i) {
    const char16_t u = url[i];
    if (!((u >= u'0' && u <= u'9') || u == u'-' || u == u'.' || u == u'(' || u == u')')) return false;
  }
  return true;
}

// The axis order of a log line: the host's (x, y, z) or the exchange
// scene's (z, x, y).
enum class axis_order { host, exchange };

// Reads the object's centre C and its bounds (corners P and Q, in the order
// the host writes them) and logs name, C, Q and P with format, each point in
// the given axis order. Returns C.
ac_point3 LogCentreAndBounds(ac_object* object, const tmstring& name, const tmliteral& format, axis_order order) {
  ac_point3 centre{};
  if (const ac_point3* c = ac_object_get_centre(object)) centre = *c;
  ac_point3 p{};
  ac_point3 q{};
  find_object_bound(object, &p, &q);
  float values[9];
  int n = 0;
  for (const ac_point3* point : {&centre, &q, &p}) {
    const float host[3] = {point->x, point->y, point->z};
    for (int axis : order == axis_order::host ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{2, 0, 1})
      values[n++] = host[axis];
  }
  LogObjectBounds(format, name, values);
  return centre;
}

void AddVirtual(ac_object* object, const tmstring& name, tmxglscene_impexp& scene) {
  const ac_point3 centre = LogCentreAndBounds(
      object, name, "%s -> %2f %2f %2f   %2f %2f %2f   %2f %2f %2f\n", axis_order::host);

  double angle = 0.0;
  const tmstring url = FromHostText(ac_object_get_url(object));
  if (IsAngleText(url)) {
    uint64_t position = 0;
    angle = url.ParseFloat64(position);
    angle = angle < -360.0 ? -360.0 : std::fmin(angle, 360.0);
    tmlog_argument_list arguments;
    arguments.AddFloat64(angle);
    tmlog::Write(false, kTag, "extracting rotation angle via ac3d url field -> %f degree\n", arguments);
  }

  const double r = angle * 0.017453292519943295;
  const double s = std::sin(r);
  const double c = std::cos(r);
  tmxglgeometry_virtual_impexp record;
  record.name = name;
  const double m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, centre.z, centre.x, centre.y, 1};
  for (int i = 0; i < 16; ++i) record.matrix.m[i] = m[i];
  scene.AppendVirtual(static_cast<tmxglgeometry_virtual_impexp&&>(record));
}

}  // namespace

void orvex_ac3d_to_qgd::WalkObjects(ac_object* object, tmxglscene_impexp& scene, visited_objects& visited) {
  if (object == nullptr || !visited.insert(object).second) return;

  ac_list* children = nullptr;
  ac_object_get_contents(object, nullptr, nullptr, nullptr, nullptr, nullptr, &children);
  ac_list* surfaces = ac_object_get_triangle_surfaces(object);
  // The host's list is released whatever happens below.
  struct surface_list_guard {
    ac_list*& list;
    ~surface_list_guard() { ac_surfacelist_free(&list); }
  } release_surfaces{surfaces};

  tmstring name = FromHostText(ac_object_get_name(object));
  name.ToLower();

  if (EndsWith(name, "_virtual")) {
    AddVirtual(object, name, scene);
  } else if (name.Find(tmstring("dontexport")) >= 0) {
    // Skipped on purpose; its children are still exported.
  } else if (list_count(surfaces) > 0) {
    LogCentreAndBounds(object, name, "'%s' -> %.2f %.2f %.2f   %.2f %.2f %.2f   %.2f %.2f %.2f\n",
                       axis_order::exchange);
    ConvertObject(object, name, surfaces, scene);
  }

  for (ac_list* node = children; node != nullptr; node = node->next) {
    WalkObjects(static_cast<ac_object*>(node->data), scene, visited);
  }
}

int orvex_ac3d_to_qgd::ExportFile(char* file_name, ac_object* top) {
  const tmstring file = orvex_ac3d_to_qgd::FromHostPath(file_name);
  SetupOnFirstExport(file);
  LogString("\nexporting '%s'...\n", file);

  tmxglscene_impexp scene;
  export_scene_guard guard{scene};
  visited_objects visited;
  ac_list* selection = ac_selection_get_objects();
  if (selection != nullptr) {
    for (ac_list* node = selection; node != nullptr; node = node->next) {
      WalkObjects(static_cast<ac_object*>(node->data), scene, visited);
    }
  } else {
    WalkObjects(top, scene, visited);
  }

  tmlog_argument_list counts;
  counts.AddString(&file)
      .AddUInt64(scene.geometry_list.Count())
      .AddUInt64(scene.material_list.Count())
      .AddUInt64(scene.virtual_geometry_list.Count());
  tmlog::Write(false, kTag, "writing '%s' -> saving %u objects, %u materials and %u virtuals\n", counts);

  const tmstring output = tmexport_rules::GeometryFileName(file);
  const bool written = scene.Save(output, tmstring());
  // The writer has logged the path it could not write.
  if (!written) ShowFailure("export", file_name);
  tmlog::Write(false, "tmmodule", "done exporting\n\n", tmlog_argument_list());
  // The host tells its user only through the answer: a file that was not
  // written is a failed export, however little there was to write.
  return written ? 1 : 0;
}
