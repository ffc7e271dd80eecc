// The host functions of the stand-in modeller and its process-wide state.
// Out-of-range queries answer with zeros or null; a breach of the host's
// contract (an unknown pointer, a text over its limit, a triangle list never
// released) is recorded, never crashed on.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hosts/ac3d/ac3d_standin.h"
#include "hosts/common/polygon_cover.h"

namespace ac3d_standin {

// Appends a corner whose node points at its own ref, so that the surface's ac_list of vertex refs
// holds addresses of elements of corners; those addresses change whenever push_back reallocates.
void surface_record::AddRef(ac_vertex* vertex, int vertex_index, float u, float v) {
  // The storage address from before the push shows whether push_back moved every corner to new
  // storage.
  const surface_corner* before = corners.data();
  surface_corner corner;
  corner.ref.vertex = vertex;
  corner.ref.u = u;
  corner.ref.v = v;
  corner.vertex_index = vertex_index;
  corners.push_back(corner);
  const size_t n = corners.size();
  // The chain is rebuilt only when the corners moved; otherwise the new node
  // is linked behind the last one.
  const size_t first = corners.data() == before ? n - 1 : 0;
  // Example: with three corners and no reallocation, first is 3, so only corners[3] is set up and
  // corners[2].node.next is linked to it; after a reallocation the loop relinks all four corners.
  for (size_t i = first; i < n; ++i) {
    corners[i].node.data = &corners[i].ref;
    corners[i].node.next = nullptr;
    if (i > 0) corners[i - 1].node.next = &corners[i].node;
  }
  // Set on every call, because corners[0] may have moved even when only the last node was linked.
  head.vertex_refs = &corners[0].node;
}

// The world is built by NewObject like any other object, so it sits in object_ids and passes
// KnownObject.
model::model() { world = NewObject(object_kind::world); }

// Objects are owned through unique_ptr, so an object's address stays fixed as the vector grows;
// object_ids is what KnownObject checks a raw pointer from the plug-in against.
ac_object* model::NewObject(object_kind kind) {
  objects.push_back(std::make_unique<ac_object>());
  objects.back()->kind = kind;
  object_ids.insert(objects.back().get());
  return objects.back().get();
}

// Same scheme as NewObject: stable addresses, registered in material_ids for KnownMaterial.
ac_material* model::NewMaterial() {
  materials.push_back(std::make_unique<ac_material>());
  material_ids.insert(materials.back().get());
  return materials.back().get();
}

// A new list of triangles handed to the plug-in: every record lives in this
// block until the plug-in gives the list back.
struct host::triangle_list {
  // Each triangle carries its own surface head, three refs and three nodes chaining them, so the
  // plug-in walks vertex_refs as it would for a built surface.
  struct triangle {
    ac_surface head{};
    ac_vertex_ref refs[3]{};
    ac_list nodes[3]{};
  };
  // Both arrays have one entry per triangle; nodes[k].data is the address of triangles[k].head.
  std::unique_ptr<triangle[]> triangles;
  std::unique_ptr<ac_list[]> nodes;
};

// Created on first use and never deleted, so no destructor runs for the state at exit.
host& standin() {
  static host* state = new host();
  return *state;
}

// A breach is only appended here, in call order; the calling function carries on with its own
// fallback.
void host::Violation(std::string text) { violations.push_back(std::move(text)); }

// A null pointer and a pointer never made by NewObject are recorded alike, e.g.
// "ac_object_get_name: unknown object".
bool host::KnownObject(const ac_object* object, const char* function) {
  if (object != nullptr && document->object_ids.count(object) != 0) return true;
  Violation(std::string(function) + ": unknown object");
  return false;
}

bool host::KnownMaterial(const ac_material* material, const char* function) {
  if (material != nullptr && document->material_ids.count(material) != 0) return true;
  Violation(std::string(function) + ": unknown material");
  return false;
}

// surface_ids maps the public ac_surface head to the record that owns it, so callers reach the
// corners through the returned record.
surface_record* host::KnownSurface(const ac_surface* surface, const char* function) {
  auto it = document->surface_ids.find(surface);
  if (surface != nullptr && it != document->surface_ids.end()) return it->second;
  Violation(std::string(function) + ": unknown surface");
  return nullptr;
}

// The selection holds raw pointers into the old document's objects, so it is cleared before the
// document changes.
void host::SetDocument(std::unique_ptr<model> next) {
  selection.clear();
  document = std::move(next);
}

void Reset() {
  host& h = standin();
  // The two registrations are the only state carried over; they are moved back in after everything
  // else is reset.
  std::optional<registration> exporter = std::move(h.exporter);
  std::optional<registration> importer = std::move(h.importer);
  // The new document registers its own world; the old records go first.
  for (ac_list* node : h.list_nodes) delete node;
  h.list_nodes.clear();
  h.list_tails.clear();
  h.list_heads.clear();
  h.failed_exports = 0;
  h.failed_imports = 0;
  // Dropping the map frees every outstanding triangle list, so heads the plug-in still holds no
  // longer match any list.
  h.triangle_lists.clear();
  h.selection.clear();
  h.selection_nodes.clear();
  h.messages.clear();
  h.progress.clear();
  h.fit_calls = 0;
  h.redraw_calls = 0;
  h.violations.clear();
  h.faults = fault_set();
  // The new model makes its own world object in its constructor.
  h.document = std::make_unique<model>();
  h.exporter = std::move(exporter);
  h.importer = std::move(importer);
}

// Replaces the selection with the world's direct children only; deeper descendants are not
// selected.
void SelectAll() {
  host& h = standin();
  h.selection = h.document->world->children;
}

namespace {

// Depth-first, parent before children; an object with no name never matches, and the start object
// itself can match.
void CollectByName(ac_object* object, const std::string& name, std::vector<ac_object*>& out) {
  if (object->name && *object->name == name) out.push_back(object);
  for (ac_object* child : object->children) CollectByName(child, name, out);
}

}  // namespace

// Matches are appended to the current selection, so calling twice with the same name lists each
// match twice. The result tells whether anything matched.
bool SelectByName(const std::string& name) {
  host& h = standin();
  std::vector<ac_object*> found;
  CollectByName(h.document->world, name, found);
  for (ac_object* object : found) h.selection.push_back(object);
  return !found.empty();
}

}  // namespace ac3d_standin

using ac3d_standin::host;
using ac3d_standin::standin;

namespace {

// Returns a writable pointer into the stored string, valid until that string is replaced;
// faults.null_texts makes every text query answer null.
char* Text(std::optional<std::string>& text) {
  if (standin().faults.null_texts || !text) return nullptr;
  return text->data();
}

// The limit counts characters without the terminator: with 255, a 255-character text passes and a
// 256-character one is recorded. Callers store the text in full either way.
void CheckLength(const char* text, size_t limit, const char* function) {
  if (text != nullptr && std::strlen(text) > limit) {
    standin().Violation(std::string(function) + ": text longer than " + std::to_string(limit) + " characters");
  }
}

// Reuses the caller's vector, so a list returned earlier from the same vector is overwritten by
// the next call; the last node's next stays null from ac_list{}.
std::vector<ac_list>& Chain(std::vector<ac_list>& nodes, size_t count) {
  nodes.assign(count, ac_list{});
  for (size_t i = 0; i + 1 < count; ++i) nodes[i].next = &nodes[i + 1];
  return nodes;
}

// An empty list is reported as null, the usual empty ac_list.
ac_list* Head(std::vector<ac_list>& nodes) { return nodes.empty() ? nullptr : nodes.data(); }

// A node about to be freed is no longer the first or the last node of a list
// list_add_item remembers: a new node at its address must not be taken for it.
void ForgetListEnd(host& h, ac_list* node) {
  // list_tails is keyed by a list's first node and list_heads by its last node; if node is a first
  // node, its last node's entry goes too.
  if (const auto tail = h.list_tails.find(node); tail != h.list_tails.end()) {
    h.list_heads.erase(tail->second);
    h.list_tails.erase(tail);
  }
  // If node is a last node, the entry keyed by its first node goes too.
  if (const auto head = h.list_heads.find(node); head != h.list_heads.end()) {
    h.list_tails.erase(head->second);
    h.list_heads.erase(head);
  }
}

// The polygon's normal (Newell's method), unit length; zero for a degenerate
// polygon.
ac_point3 PolygonNormal(const ac3d_standin::surface_record& surface) {
  double n[3] = {0, 0, 0};
  const size_t count = surface.corners.size();
  // Example: corners (0,0,0), (1,0,0), (1,1,0), (0,1,0) in that order give n = (0,0,2) and the
  // normal (0,0,1); a reversed order gives (0,0,-1).
  for (size_t i = 0; i < count; ++i) {
    const ac_vertex* a = surface.corners[i].ref.vertex;
    const ac_vertex* b = surface.corners[(i + 1) % count].ref.vertex;
    // An edge with a missing vertex adds nothing, so the sum covers only the edges whose ends both
    // exist.
    if (a == nullptr || b == nullptr) continue;
    n[0] += (static_cast<double>(a->y) - b->y) * (static_cast<double>(a->z) + b->z);
    n[1] += (static_cast<double>(a->z) - b->z) * (static_cast<double>(a->x) + b->x);
    n[2] += (static_cast<double>(a->x) - b->x) * (static_cast<double>(a->y) + b->y);
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length == 0.0) return ac_point3{0, 0, 0};
  return ac_point3{static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                   static_cast<float>(n[2] / length)};
}

// Axis-aligned box over the object's own vertices; an object with no vertices collapses to the
// point at its world_loc.
void Bounds(const ac_object& object, ac_point3& low, ac_point3& high) {
  if (object.vertices.empty()) {
    low = high = ac_point3{static_cast<float>(object.world_loc[0]), static_cast<float>(object.world_loc[1]),
                           static_cast<float>(object.world_loc[2])};
    return;
  }
  low = high = ac_point3{object.vertices[0]->x, object.vertices[0]->y, object.vertices[0]->z};
  for (const auto& v : object.vertices) {
    // fmin and fmax give the numeric operand when the other is NaN, so a NaN coordinate does not
    // spread into the box.
    low.x = std::fmin(low.x, v->x);
    low.y = std::fmin(low.y, v->y);
    low.z = std::fmin(low.z, v->z);
    high.x = std::fmax(high.x, v->x);
    high.y = std::fmax(high.y, v->y);
    high.z = std::fmax(high.z, v->z);
  }
}

// A file format as the plug-in registers it; a null text is kept as empty.
ac3d_standin::registration Registration(const char* format_name, const char* suffix, const char* description,
                                        const char* info) {
  ac3d_standin::registration r;
  r.format_name = format_name != nullptr ? format_name : "";
  r.suffix = suffix != nullptr ? suffix : "";
  r.description = description != nullptr ? description : "";
  r.info = info != nullptr ? info : "";
  return r;
}

}  // namespace

extern "C" {

// Replaces any exporter registered before; only one of each kind is held, and the call always
// reports success.
int ac_register_file_exporter(const char* format_name, const char* suffix, const char* description,
                              ac_export_callback callback, const char* info) {
  ac3d_standin::registration r = Registration(format_name, suffix, description, info);
  r.exporter = callback;
  standin().exporter = r;
  return 1;
}

// Like the exporter registration: a later importer replaces the earlier one.
int ac_register_file_importer(const char* format_name, const char* suffix, const char* description,
                              ac_import_callback callback, const char* info) {
  ac3d_standin::registration r = Registration(format_name, suffix, description, info);
  r.importer = callback;
  standin().importer = r;
  return 1;
}

// The list lives in selection_nodes and is rebuilt on every call, so an earlier result is
// overwritten. Its nodes were not made by list_add_item, so list_free records them as foreign.
ac_list* ac_selection_get_objects(void) {
  host& h = standin();
  Chain(h.selection_nodes, h.selection.size());
  for (size_t i = 0; i < h.selection.size(); ++i) h.selection_nodes[i].data = h.selection[i];
  return Head(h.selection_nodes);
}

// Every output is cleared before the check, so an unknown object leaves zero counts and null lists
// rather than stale values.
void ac_object_get_contents(ac_object* object, int* num_vertices, int* num_surfaces, int* num_children,
                            ac_list** vertices, ac_list** surfaces, ac_list** children) {
  host& h = standin();
  if (num_vertices) *num_vertices = 0;
  if (num_surfaces) *num_surfaces = 0;
  if (num_children) *num_children = 0;
  if (vertices) *vertices = nullptr;
  if (surfaces) *surfaces = nullptr;
  if (children) *children = nullptr;
  if (!h.KnownObject(object, "ac_object_get_contents")) return;
  if (num_vertices) *num_vertices = static_cast<int>(object->vertices.size());
  if (num_surfaces) *num_surfaces = static_cast<int>(object->surfaces.size());
  if (num_children) *num_children = static_cast<int>(object->children.size());
  // Each list is rebuilt in the object's own node vector, so it replaces any list of the same kind
  // returned earlier for this object.
  if (vertices) {
    Chain(object->vertex_nodes, object->vertices.size());
    for (size_t i = 0; i < object->vertices.size(); ++i) object->vertex_nodes[i].data = object->vertices[i].get();
    *vertices = Head(object->vertex_nodes);
  }
  if (surfaces) {
    Chain(object->surface_nodes, object->surfaces.size());
    // The node data is the public ac_surface head, not the record that owns it.
    for (size_t i = 0; i < object->surfaces.size(); ++i) object->surface_nodes[i].data = &object->surfaces[i]->head;
    *surfaces = Head(object->surface_nodes);
  }
  if (children) {
    Chain(object->child_nodes, object->children.size());
    for (size_t i = 0; i < object->children.size(); ++i) object->child_nodes[i].data = object->children[i];
    *children = Head(object->child_nodes);
  }
}

ac_list* ac_object_get_triangle_surfaces(ac_object* object) {
  host& h = standin();
  if (!h.KnownObject(object, "ac_object_get_triangle_surfaces")) return nullptr;
  size_t count = 0;
  // A polygon of n corners counts as n - 2 triangles, e.g. a pentagon as 3; other surface types
  // and polygons with fewer than 3 corners are skipped.
  for (const auto& s : object->surfaces) {
    if (s->type == ac3d_standin::kPolygon && s->corners.size() >= 3) count += s->corners.size() - 2;
  }
  // With no triangles nothing is kept, so there is no list to free.
  if (count == 0) return nullptr;

  // Kept alive by triangle_lists under its first node's address until ac_surfacelist_free or Reset
  // drops it.
  auto list = std::make_shared<host::triangle_list>();
  list->triangles = std::make_unique<host::triangle_list::triangle[]>(count);
  list->nodes = std::make_unique<ac_list[]>(count);
  size_t k = 0;
  // Each polygon as the triangles that cover it, cut in its own plane: a
  // convex one as the fan around its first corner, a concave one without
  // triangles outside it or facing backwards.
  polygon_cover cover;
  std::vector<polygon_cover::point> positions;
  std::vector<polygon_cover::triangle> cut;
  for (const auto& s : object->surfaces) {
    if (s->type != ac3d_standin::kPolygon || s->corners.size() < 3) continue;
    // One normal per polygon, copied into every ref of every triangle cut from it.
    const ac_point3 normal = PolygonNormal(*s);
    positions.clear();
    for (const ac3d_standin::surface_corner& corner : s->corners) {
      const ac_vertex* v = corner.ref.vertex;
      // A corner without a vertex is still given a default point so the positions stay aligned
      // with corners.
      positions.push_back(v != nullptr ? polygon_cover::point{v->x, v->y, v->z} : polygon_cover::point{});
    }
    // Each triangle from the cut holds indices into the polygon's corners, so copying those
    // corners' refs keeps their vertices and u, v.
    cover.Cut(positions, cut);
    for (const polygon_cover::triangle& places : cut) {
      host::triangle_list::triangle& t = list->triangles[k];
      // Each triangle takes the polygon's flags and palette index.
      t.head.flags = s->head.flags;
      t.head.palette_index = s->head.palette_index;
      for (int c = 0; c < 3; ++c) {
        t.refs[c] = s->corners[places[static_cast<size_t>(c)]].ref;
        t.refs[c].normal = normal;
        t.nodes[c].data = &t.refs[c];
        t.nodes[c].next = c < 2 ? &t.nodes[c + 1] : nullptr;
      }
      t.head.vertex_refs = &t.nodes[0];
      list->nodes[k].data = &t.head;
      list->nodes[k].next = k + 1 < count ? &list->nodes[k + 1] : nullptr;
      ++k;
    }
  }
  // faults.short_triangles ends the first triangle's ref chain after two refs.
  if (h.faults.short_triangles) list->triangles[0].nodes[1].next = nullptr;
  if (h.faults.missing_vertices) {
    // faults.missing_vertices takes the vertex out of the first ref of every triangle.
    for (size_t i = 0; i < count; ++i) list->triangles[i].refs[0].vertex = nullptr;
  }
  // This node's address is the key that ac_surfacelist_free looks up.
  ac_list* head = &list->nodes[0];
  h.triangle_lists[head] = std::move(list);
  return head;
}

// A null list is a no-op; a list not made by ac_object_get_triangle_surfaces is recorded. In both
// other cases the caller's pointer is nulled.
void ac_surfacelist_free(ac_list** list) {
  if (list == nullptr) {
    standin().Violation("ac_surfacelist_free: null address");
    return;
  }
  if (*list == nullptr) return;
  host& h = standin();
  if (h.triangle_lists.erase(*list) == 0) h.Violation("ac_surfacelist_free: list not made by the host");
  *list = nullptr;
}

// Counts the nodes of any chain, whatever built it; a null list counts as 0.
int list_count(ac_list* list) {
  int n = 0;
  for (; list != nullptr; list = list->next) ++n;
  return n;
}

char* ac_object_get_name(ac_object* object) {
  if (!standin().KnownObject(object, "ac_object_get_name")) return nullptr;
  return Text(object->name);
}

// An unknown object gets a shared zero point, reset on each such call since the caller may have
// written into it.
ac_point3* ac_object_get_centre(ac_object* object) {
  static ac_point3 none{};
  if (!standin().KnownObject(object, "ac_object_get_centre")) {
    none = ac_point3{};
    return &none;
  }
  ac_point3 low;
  ac_point3 high;
  Bounds(*object, low, high);
  // Midpoint of the bounding box, e.g. x from -2 to 4 gives 1; stored in the object so the
  // returned address lasts as long as the object.
  object->centre = ac_point3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
  return &object->centre;
}

// An unknown object yields a zero box; a null output pointer is skipped.
void find_object_bound(ac_object* object, ac_point3* low, ac_point3* high) {
  ac_point3 l{};
  ac_point3 hi{};
  if (standin().KnownObject(object, "find_object_bound")) Bounds(*object, l, hi);
  if (low) *low = l;
  if (high) *high = hi;
}

char* ac_object_get_url(ac_object* object) {
  if (!standin().KnownObject(object, "ac_object_get_url")) return nullptr;
  return Text(object->url);
}

ac_material* ac_palette_get_material(int index) {
  host& h = standin();
  // faults.null_materials makes every palette query answer null.
  if (h.faults.null_materials || index < 0 || static_cast<size_t>(index) >= h.document->palette.size()) {
    return nullptr;
  }
  return h.document->palette[index];
}

char* ac_material_get_data(ac_material* material) {
  if (!standin().KnownMaterial(material, "ac_material_get_data")) return nullptr;
  return Text(material->data);
}

int ac_object_has_texture(ac_object* object) {
  if (!standin().KnownObject(object, "ac_object_has_texture")) return 0;
  // A negative texture index means the object has none.
  return object->texture >= 0 ? 1 : 0;
}

int ac_object_get_texture_index(ac_object* object) {
  if (!standin().KnownObject(object, "ac_object_get_texture_index")) return 0;
  // The raw index, negative when there is no texture; an unknown object answers 0.
  return object->texture;
}

// Ids are positions in the document's texture list as search_and_set_texture fills it.
char* texture_id_to_name(int id) {
  host& h = standin();
  if (id < 0 || static_cast<size_t>(id) >= h.document->textures.size() || h.faults.null_texts) return nullptr;
  return h.document->textures[id].data();
}

void display_message(const char* format, ...) {
  if (format == nullptr) {
    standin().Violation("display_message: null format");
    return;
  }
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  // The 1024-byte buffer keeps at most 1023 characters; vsnprintf cuts a longer message.
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  standin().messages.emplace_back(text);
}

// Values are recorded in call order, with no range check.
void set_progress_bar(int percent) { standin().progress.push_back(percent); }

void fit_selected_all(void) { ++standin().fit_calls; }

void redraw_all(void) { ++standin().redraw_calls; }

ac_material* ac_new_material(void) { return standin().document->NewMaterial(); }

// An over-length name is recorded but still stored in full; a null name clears it.
void ac_material_set_name(ac_material* material, const char* name) {
  if (!standin().KnownMaterial(material, "ac_material_set_name")) return;
  CheckLength(name, 255, "ac_material_set_name");
  material->name = name != nullptr ? std::optional<std::string>(name) : std::nullopt;
}

void ac_material_set_data(ac_material* material, const char* data) {
  if (!standin().KnownMaterial(material, "ac_material_set_data")) return;
  CheckLength(data, 511, "ac_material_set_data");
  material->data = data != nullptr ? std::optional<std::string>(data) : std::nullopt;
}

// Returns the new palette index, or -1 for an unknown material or a full palette. The cap is
// AC3D_PALETTE_SIZE, and also faults.palette_capacity when that is not negative: with capacity 2
// the third append answers -1.
int ac_palette_append_material(ac_material* material) {
  host& h = standin();
  if (!h.KnownMaterial(material, "ac_palette_append_material")) return -1;
  std::vector<ac_material*>& palette = h.document->palette;
  if (palette.size() >= AC3D_PALETTE_SIZE ||
      (h.faults.palette_capacity >= 0 && palette.size() >= static_cast<size_t>(h.faults.palette_capacity))) {
    return -1;
  }
  palette.push_back(material);
  return static_cast<int>(palette.size() - 1);
}

ac_object* ac_new_object(void) { return standin().document->NewObject(ac3d_standin::object_kind::poly); }

void object_set_name(ac_object* object, const char* name) {
  if (!standin().KnownObject(object, "object_set_name")) return;
  CheckLength(name, 255, "object_set_name");
  object->name = name != nullptr ? std::optional<std::string>(name) : std::nullopt;
}

int search_and_set_texture(ac_object* object, const char* folder, const char* path) {
  host& h = standin();
  if (!h.KnownObject(object, "search_and_set_texture")) return 0;
  // A folder that is null or not empty is recorded, but the texture is still set from path.
  if (folder == nullptr || folder[0] != '\0') h.Violation("search_and_set_texture: folder text not empty");
  if (path == nullptr) {
    h.Violation("search_and_set_texture: null path");
    return 0;
  }
  CheckLength(path, 1023, "search_and_set_texture");
  std::vector<std::string>& textures = h.document->textures;
  size_t id = 0;
  while (id < textures.size() && textures[id] != path) ++id;
  if (id == textures.size()) textures.emplace_back(path);
  object->texture = static_cast<int>(id);
  return 1;
}

// The vertex starts loose, owned by the document; its address stays in vertex_ids after it moves
// into an object.
ac_vertex* new_vertex_set(float x, float y, float z) {
  host& h = standin();
  h.document->loose_vertices.push_back(std::make_unique<ac_vertex>(ac_vertex{x, y, z}));
  h.document->vertex_ids.insert(h.document->loose_vertices.back().get());
  return h.document->loose_vertices.back().get();
}

// Moving the unique_ptr keeps the vertex's address, so pointers the plug-in holds and vertex_ids
// stay valid.
void object_add_vertex(ac_object* object, ac_vertex* vertex) {
  host& h = standin();
  if (!h.KnownObject(object, "object_add_vertex")) return;
  auto& loose = h.document->loose_vertices;
  // Searched from the end: a vertex is normally added right after it was made.
  for (size_t i = loose.size(); i-- > 0;) {
    if (loose[i].get() != vertex) continue;
    // The index is recorded for object_add_surface, which looks up each corner's vertex here.
    object->vertex_index[vertex] = static_cast<int>(object->vertices.size());
    object->vertices.push_back(std::move(loose[i]));
    loose.erase(loose.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  // A vertex already moved into an object is no longer loose, so a second add lands here.
  h.Violation("object_add_vertex: vertex not made by new_vertex_set or already added");
}

ac_vertex* ac_object_get_vertex_at_index(ac_object* object, int index) {
  host& h = standin();
  if (!h.KnownObject(object, "ac_object_get_vertex_at_index")) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= object->vertices.size()) return nullptr;
  // faults.null_vertex_index makes that one index answer null.
  if (index == h.faults.null_vertex_index) return nullptr;
  return object->vertices[index].get();
}

// The surface stays loose until object_add_surface; the handle handed out is the head inside the
// record.
ac_surface* new_surface(void) {
  host& h = standin();
  h.document->loose_surfaces.push_back(std::make_unique<ac3d_standin::surface_record>());
  ac3d_standin::surface_record* s = h.document->loose_surfaces.back().get();
  h.document->surface_ids[&s->head] = s;
  return &s->head;
}

void surface_add_vertex(ac_surface* surface, ac_vertex* vertex, float u, float v) {
  host& h = standin();
  ac3d_standin::surface_record* s = h.KnownSurface(surface, "surface_add_vertex");
  if (s == nullptr) return;
  // Any vertex made by new_vertex_set is accepted here, loose or in any object; the object check
  // happens in object_add_surface.
  if (vertex == nullptr || h.document->vertex_ids.count(vertex) == 0) {
    h.Violation("surface_add_vertex: unknown vertex");
    return;
  }
  // The index stays -1 until the surface joins an object.
  s->AddRef(vertex, -1, u, v);
}

void surface_set_col(ac_surface* surface, int palette_index) {
  ac3d_standin::surface_record* s = standin().KnownSurface(surface, "surface_set_col");
  if (s == nullptr) return;
  // Accepts 0 to 65535, the range of the head's uint16_t field; the palette's size is not checked.
  if (palette_index < 0 || palette_index > 0xFFFF) {
    standin().Violation("surface_set_col: palette index out of range");
    return;
  }
  s->head.palette_index = static_cast<uint16_t>(palette_index);
}

void surface_set_twosided(ac_surface* surface, int twosided) {
  ac3d_standin::surface_record* s = standin().KnownSurface(surface, "surface_set_twosided");
  if (s != nullptr) s->twosided = twosided != 0;
}

void object_add_surface(ac_object* object, ac_surface* surface) {
  host& h = standin();
  if (!h.KnownObject(object, "object_add_surface")) return;
  ac3d_standin::surface_record* s = h.KnownSurface(surface, "object_add_surface");
  if (s == nullptr) return;
  // A surface that is not a triangle is recorded but still added.
  if (s->corners.size() != 3) h.Violation("object_add_surface: surface with " + std::to_string(s->corners.size()) +
                                       " vertices");
  auto& loose = h.document->loose_surfaces;
  for (size_t i = loose.size(); i-- > 0;) {
    if (loose[i].get() != s) continue;
    // The references name vertices of this object: remember their indices.
    for (size_t r = 0; r < s->corners.size(); ++r) {
      // Vertices must be added to the object before the surface; a corner whose vertex is loose or
      // belongs elsewhere keeps index -1.
      auto found = object->vertex_index.find(s->corners[r].ref.vertex);
      if (found == object->vertex_index.end()) {
        h.Violation("object_add_surface: surface uses a vertex of another object");
        s->corners[r].vertex_index = -1;
      } else {
        s->corners[r].vertex_index = found->second;
      }
    }
    object->surfaces.push_back(std::move(loose[i]));
    loose.erase(loose.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  // A surface already in an object is no longer loose, so adding it again lands here.
  h.Violation("object_add_surface: surface already added");
}

void ac_object_set_crease_angle(ac_object* object, float degrees) {
  if (standin().KnownObject(object, "ac_object_set_crease_angle")) object->crease = degrees;
}

void object_set_surface_shading(ac_object* object, int shading) {
  if (standin().KnownObject(object, "object_set_surface_shading")) object->shading = shading;
}

void object_calc_normals_force(ac_object* object) {
  if (standin().KnownObject(object, "object_calc_normals_force")) ++object->normals_recomputed;
}

// Appends a node to the caller's list; an empty list gets the node as both its first and last
// node.
void list_add_item(ac_list** list, void* item) {
  host& h = standin();
  if (list == nullptr) {
    h.Violation("list_add_item: null address");
    return;
  }
  ac_list* node = new ac_list{item, nullptr};
  h.list_nodes.insert(node);
  ac_list* const head = *list;
  if (head == nullptr) {
    *list = node;
    h.list_tails[node] = node;
    h.list_heads[node] = node;
    return;
  }
  // The remembered last node of a list this host built; a list it does not
  // remember, or one the caller extended itself, is walked on to its end.
  ac_list* last = head;
  const auto remembered = h.list_tails.find(head);
  if (remembered != h.list_tails.end()) {
    last = remembered->second;
    // The old last node is no longer a list end, so its entry goes before the new one is made.
    h.list_heads.erase(last);
  }
  while (last->next != nullptr) last = last->next;
  last->next = node;
  // Both maps are updated so the next append can start from the new last node.
  h.list_tails[head] = node;
  h.list_heads[node] = head;
}

// A new group with no parent; it is not the document's world.
ac_object* ac_new_world(void) { return standin().document->NewObject(ac3d_standin::object_kind::group); }

void object_add_children(ac_object* group, ac_list* children) {
  host& h = standin();
  if (!h.KnownObject(group, "object_add_children")) return;
  for (ac_list* node = children; node != nullptr; node = node->next) {
    ac_object* child = static_cast<ac_object*>(node->data);
    if (!h.KnownObject(child, "object_add_children")) continue;
    // A child takes at most one parent; the group itself and the document's world are refused.
    if (child->parent != nullptr || child == group || child == h.document->world) {
      h.Violation("object_add_children: object already has a parent");
      continue;
    }
    child->parent = group;
    group->children.push_back(child);
  }
}

// Replaces the selection; unknown entries are recorded and skipped.
void ac_selection_select_objectlist(ac_list* objects) {
  host& h = standin();
  h.selection.clear();
  for (ac_list* node = objects; node != nullptr; node = node->next) {
    ac_object* object = static_cast<ac_object*>(node->data);
    if (h.KnownObject(object, "ac_selection_select_objectlist")) h.selection.push_back(object);
  }
}

// Frees nodes made by list_add_item and stops at the first node that was not; the caller's pointer
// is nulled either way.
void list_free(ac_list** list) {
  host& h = standin();
  if (list == nullptr) {
    h.Violation("list_free: null address");
    return;
  }
  ac_list* node = *list;
  while (node != nullptr) {
    ac_list* next = node->next;
    if (h.list_nodes.erase(node) == 0) {
      h.Violation("list_free: node not made by list_add_item");
      break;
    }
    ForgetListEnd(h, node);
    delete node;
    node = next;
  }
  *list = nullptr;
}

// Texture ids run from 0 to one less than this count.
int ac_get_num_textures(void) { return static_cast<int>(standin().document->textures.size()); }

}  // extern "C"
