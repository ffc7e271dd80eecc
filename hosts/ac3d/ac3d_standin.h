#pragma once
// The stand-in AC3D host: an in-memory modeller that offers the host functions
// of sdk/ac3d/ac3d_host.h to a loaded plug-in. It reads and writes AC3D's own
// ".ac" text files, keeps vertices in world space as the modeller does, and
// records what a plug-in does to it (messages, progress, view calls) and every
// breach of the host's contract, instead of crashing on it.
//
// The host functions act on one process-wide host (standin()); a test resets
// it with Reset() before it builds a scene.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sdk/ac3d/ac3d_host.h"

namespace ac3d_standin {

enum class object_kind { world, group, poly, light };
// The kind's word in ".ac" files and reports.
const char* KindName(object_kind kind);

// Surface type in the low four bits of the flags of an ".ac" file.
enum surface_type : int { kPolygon = 0, kClosedLine = 1, kLine = 2 };

// One corner of a surface: the reference the plug-in reads, the list node
// that chains it, and the index of its vertex in the object.
struct surface_corner {
  ac_vertex_ref ref{};
  ac_list node{};
  int vertex_index = -1;
};

struct surface_record;

// The references of a surface as pointers, in order: refs.size(), refs[i]->u,
// and a range of ac_vertex_ref pointers.
struct surface_ref_view {
  struct iterator {
    surface_corner* at;
    ac_vertex_ref* operator*() const { return &at->ref; }
    iterator& operator++() {
      ++at;
      return *this;
    }
    bool operator!=(const iterator& other) const { return at != other.at; }
  };
  surface_record* owner;

  size_t size() const;
  ac_vertex_ref* operator[](size_t i) const;
  iterator begin() const;
  iterator end() const;
};

// The corners of a surface live in one allocation, which keeps the host small
// for big models.
struct surface_record {
  surface_record() = default;
  surface_record(const surface_record&) = delete;
  surface_record& operator=(const surface_record&) = delete;

  ac_surface head{};                    // what the plug-in sees
  std::vector<surface_corner> corners;  // head.vertex_refs chains their nodes
  surface_ref_view refs{this};
  int type = kPolygon;
  bool smooth = false;
  bool twosided = false;

  void AddRef(ac_vertex* vertex, int vertex_index, float u, float v);
};

inline size_t surface_ref_view::size() const { return owner->corners.size(); }
inline ac_vertex_ref* surface_ref_view::operator[](size_t i) const { return &owner->corners[i].ref; }
inline surface_ref_view::iterator surface_ref_view::begin() const { return {owner->corners.data()}; }
inline surface_ref_view::iterator surface_ref_view::end() const {
  return {owner->corners.data() + owner->corners.size()};
}

}  // namespace ac3d_standin

struct ac_material {
  std::optional<std::string> name;
  std::optional<std::string> data;
  float rgb[3] = {1, 1, 1};
  float amb[3] = {0.2f, 0.2f, 0.2f};
  float emis[3] = {0, 0, 0};
  float spec[3] = {0.5f, 0.5f, 0.5f};
  float shi = 10;
  float trans = 0;
};

struct ac_object {
  ac3d_standin::object_kind kind = ac3d_standin::object_kind::poly;
  std::optional<std::string> name;
  std::optional<std::string> data;
  std::optional<std::string> url;
  int texture = -1;  // index into the texture table, -1 for none
  float texrep[2] = {1, 1};
  float texoff[2] = {0, 0};
  double world_loc[3] = {0, 0, 0};  // where the object's own origin lies in world space
  std::optional<float> crease;
  int shading = 0;
  int normals_recomputed = 0;
  std::vector<std::unique_ptr<ac_vertex>> vertices;  // world space
  std::unordered_map<const ac_vertex*, int> vertex_index;  // of vertices added by object_add_vertex
  std::vector<std::unique_ptr<ac3d_standin::surface_record>> surfaces;
  std::vector<ac_object*> children;
  ac_object* parent = nullptr;
  ac_point3 centre{};
  // List views handed to the plug-in, rebuilt on every request.
  std::vector<ac_list> child_nodes;
  std::vector<ac_list> vertex_nodes;
  std::vector<ac_list> surface_nodes;
};

namespace ac3d_standin {

// Host faults a test can switch on to reach a plug-in's handling of bad host data.
struct fault_set {
  bool null_texts = false;         // names, urls, data, texture paths come back null
  bool null_materials = false;     // ac_palette_get_material gives null
  bool short_triangles = false;    // the first triangle of every list has two references
  bool missing_vertices = false;   // the first reference of every triangle has no vertex
  int null_vertex_index = -1;      // ac_object_get_vertex_at_index gives null for this index
  int palette_capacity = -1;       // ac_palette_append_material fails beyond this many materials
};

struct registration {
  std::string format_name;
  std::string suffix;
  std::string description;
  std::string info;
  ac_export_callback exporter = nullptr;
  ac_import_callback importer = nullptr;
};

// The modeller's document: the world with its objects, the palette and the
// texture table.
struct model {
  model();
  model(const model&) = delete;
  model& operator=(const model&) = delete;

  ac_object* NewObject(object_kind kind);
  ac_material* NewMaterial();

  std::vector<std::unique_ptr<ac_object>> objects;  // every object made, attached or not
  std::vector<std::unique_ptr<ac_material>> materials;
  ac_object* world = nullptr;
  std::vector<ac_material*> palette;
  std::vector<std::string> textures;

  // Everything this document handed out, for the contract checks, and the
  // vertices and surfaces made but not yet added to an object.
  std::unordered_set<const ac_object*> object_ids;
  std::unordered_set<const ac_material*> material_ids;
  std::unordered_map<const ac_surface*, surface_record*> surface_ids;
  std::unordered_set<const ac_vertex*> vertex_ids;
  std::vector<std::unique_ptr<ac_vertex>> loose_vertices;
  std::vector<std::unique_ptr<surface_record>> loose_surfaces;
};

// Process-wide host state behind the host functions.
struct host {
  std::unique_ptr<model> document = std::make_unique<model>();
  std::vector<ac_object*> selection;
  std::vector<ac_list> selection_nodes;
  std::vector<std::string> messages;
  std::vector<int> progress;
  int fit_calls = 0;
  int redraw_calls = 0;
  std::vector<std::string> violations;
  fault_set faults;
  std::optional<registration> exporter;
  std::optional<registration> importer;

  // The answers the modeller shows its user as a failure, counted since
  // Reset(): an export callback that answered 0, and an import callback that
  // gave no object (nothing is added to the scene then).
  int failed_exports = 0;
  int failed_imports = 0;

  std::unordered_set<ac_list*> list_nodes;  // made by list_add_item
  // The last node of every list list_add_item built, by its first node, and
  // back: an append does not walk the list.
  std::unordered_map<ac_list*, ac_list*> list_tails;
  std::unordered_map<ac_list*, ac_list*> list_heads;
  struct triangle_list;
  std::unordered_map<ac_list*, std::shared_ptr<triangle_list>> triangle_lists;

  void Violation(std::string text);
  bool KnownObject(const ac_object* object, const char* function);
  bool KnownMaterial(const ac_material* material, const char* function);
  surface_record* KnownSurface(const ac_surface* surface, const char* function);
  // Replaces the document; the selection is emptied.
  void SetDocument(std::unique_ptr<model> document);
};

host& standin();
// A fresh host: empty world, no palette, no records, no faults. Registrations
// are kept (they belong to the loaded plug-in).
void Reset();

// Selects every object directly below the world, as "select all" does.
void SelectAll();
// Selects every object of that name (anywhere in the tree); false when none.
bool SelectByName(const std::string& name);

// --- ".ac" files ---------------------------------------------------------------

struct ac_read_result {
  std::unique_ptr<model> document;  // null when the file was refused
  std::string error;                // "line N: ..." when refused
  std::vector<std::string> notices; // things skipped on the way
};

// Reads an ".ac" text (AC3D's "AC3Db" form). Vertices are moved to world space
// with the loc and rot of every object down the hierarchy.
ac_read_result ReadAc(const std::string& text);
ac_read_result ReadAcFile(const std::string& path);
// The document as ".ac" text: loc relative to the parent, vertices relative to
// their object.
std::string WriteAc(const model& document);
bool WriteAcFile(const model& document, const std::string& path);

// --- report ----------------------------------------------------------------------

// A deterministic text of the document, the selection, the messages, the
// progress, the view calls and the contract violations.
std::string Dump();

// --- plug-in loader ---------------------------------------------------------------

class plugin {
 public:
  plugin() = default;
  plugin(const plugin&) = delete;
  plugin& operator=(const plugin&) = delete;
  ~plugin() { Unload(); }

  // Loads the library (every host function resolved at once), looks up the
  // four entry points and calls AC3DPluginInit. False with a reason on failure.
  bool Load(const std::string& path, std::string& error);
  // Drops the registrations (their callbacks point into the library), calls
  // AC3DPluginExit and unloads the library.
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }

  const char* About() const;
  const char* Info() const;
  int InitResult() const { return init_result_; }

  // Calls the registered exporter with the file name and the world; false when
  // no exporter is registered. Triangle lists still outstanding afterwards are
  // violations. An answer of 0 counts in host::failed_exports.
  bool Export(const std::string& file_name, int& result);
  // Calls the registered importer and attaches the returned group below the
  // world, as the modeller does; false when no importer is registered. A null
  // answer (or an object the host never made) adds nothing, leaves result
  // null and counts in host::failed_imports, as the modeller's failed import.
  bool Import(const std::string& file_name, ac_object*& result);

 private:
  void* handle_ = nullptr;
  ac3d_plugin_init_fn init_ = nullptr;
  ac3d_plugin_exit_fn exit_ = nullptr;
  ac3d_plugin_text_fn about_ = nullptr;
  ac3d_plugin_text_fn info_ = nullptr;
  int init_result_ = -1;
};

}  // namespace ac3d_standin
