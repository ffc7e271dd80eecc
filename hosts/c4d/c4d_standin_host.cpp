#include "hosts/c4d/c4d_standin_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "sdk/c4d/c4d_framework.h"
#include "sdk/win/winjournal.h"

namespace c4dstandin {

struct host::string_handle : handle_header {
  string_handle() : handle_header(handle_kind::string) {}
  std::u16string text;
};

struct host::filename_handle : handle_header {
  filename_handle() : handle_header(handle_kind::filename) {}
  std::u16string text;
  bool host_owned = false;
};

struct host::array_handle : handle_header {
  array_handle() : handle_header(handle_kind::array) {}
  std::vector<entity*> entries;
};

struct host::file_handle : handle_header {
  file_handle() : handle_header(handle_kind::file) {}
  bool closed = false;
};

namespace {

host* g_host = nullptr;

host& H() { return *g_host; }

using string_handle = host::string_handle;
using filename_handle = host::filename_handle;
using array_handle = host::array_handle;
using file_handle = host::file_handle;

c4dhost_string NewString(const std::u16string& text) {
  auto* s = new string_handle();
  s->text = text;
  H().Issue(s, handle_kind::string);
  ++H().live_.strings;
  return reinterpret_cast<c4dhost_string>(s);
}

c4dhost_filename NewFilename(const std::u16string& text, bool host_owned) {
  auto* f = new filename_handle();
  f->text = text;
  f->host_owned = host_owned;
  H().Issue(f, handle_kind::filename);
  if (!host_owned) ++H().live_.filenames;
  return reinterpret_cast<c4dhost_filename>(f);
}

string_handle* S(c4dhost_string s, const char* call) {
  return H().Check(s, handle_kind::string, call) ? reinterpret_cast<string_handle*>(s) : nullptr;
}

filename_handle* F(c4dhost_filename f, const char* call) {
  return H().Check(f, handle_kind::filename, call) ? reinterpret_cast<filename_handle*>(f) : nullptr;
}

document* D(c4dhost_document d, const char* call) {
  return H().Check(d, handle_kind::document, call) ? reinterpret_cast<document*>(d) : nullptr;
}

object* O(const void* o, const char* call) {
  return H().Check(o, handle_kind::object, call)
             ? static_cast<object*>(
                   static_cast<entity*>(reinterpret_cast<handle_header*>(const_cast<void*>(o))))
             : nullptr;
}

tag* T(const void* t, const char* call) {
  return H().Check(t, handle_kind::tag, call)
             ? static_cast<tag*>(static_cast<entity*>(reinterpret_cast<handle_header*>(const_cast<void*>(t))))
             : nullptr;
}

material* M(const void* m, const char* call) {
  return H().Check(m, handle_kind::material, call)
             ? static_cast<material*>(
                   static_cast<entity*>(reinterpret_cast<handle_header*>(const_cast<void*>(m))))
             : nullptr;
}

container* C(c4dhost_container c, const char* call) {
  return H().Check(c, handle_kind::container, call) ? reinterpret_cast<container*>(c) : nullptr;
}

template <class Handle>
Handle AsHandle(handle_header* h) {
  return reinterpret_cast<Handle>(h);
}

c4dhost_base AsBase(entity* e) {
  return e != nullptr ? AsHandle<c4dhost_base>(static_cast<handle_header*>(e)) : nullptr;
}

void SetPresent(c4dhost_bool* present, bool v) {
  if (present != nullptr) *present = v ? 1 : 0;
}

void FillParam(const param& p, c4dhost_param* out) {
  if (out == nullptr) return;
  std::memset(out, 0, sizeof(*out));
  out->type = p.type;
  out->integer = p.integer;
  out->real = p.real;
  out->vector[0] = p.vector[0];
  out->vector[1] = p.vector[1];
  out->vector[2] = p.vector[2];
  if (p.type == C4DHOST_PARAM_TEXT) out->text = NewString(p.text);
}

void ZeroParam(c4dhost_param* out) {
  if (out != nullptr) std::memset(out, 0, sizeof(*out));
}

const value* Find(container* c, int32_t id) {
  if (c == nullptr) return nullptr;
  auto it = c->values.find(id);
  return it != c->values.end() ? &it->second : nullptr;
}

template <class T>
T* NextIn(const std::vector<std::unique_ptr<T>>& run, const T* current) {
  for (size_t i = 0; i < run.size(); ++i) {
    if (run[i].get() == current) return i + 1 < run.size() ? run[i + 1].get() : nullptr;
  }
  return nullptr;
}

void* Allocate(int64_t size, int32_t line, const char* source, bool record) {
  host& h = H();
  event e;
  e.kind = event::type::alloc;
  e.size = size;
  e.line = line;
  e.source = source != nullptr ? source : "";
  if (size < 0 || h.options_.fail_alloc_lines.count(line) != 0) {
    e.result = 0;
    if (record) h.Record(e);
    return nullptr;
  }
  void* block = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
  if (block == nullptr) return nullptr;
  h.allocations_[block] = size;
  ++h.live_.allocations;
  e.result = 1;
  if (record) h.Record(e);
  return block;
}

// --- the table's functions ------------------------------------------------------------

c4dhost_bool RegisterPlugin(int32_t api, int32_t type, int32_t id, c4dhost_string name, const void* data,
                            int32_t data_size) {
  host& h = H();
  string_handle* n = S(name, "register_plugin");
  event e;
  e.kind = event::type::register_plugin;
  e.api = api;
  e.plugin_type = type;
  e.id = id;
  if (n != nullptr) e.name = n->text;
  saver_registration r;
  if (data == nullptr || data_size != static_cast<int32_t>(sizeof(c4dhost_saver_data))) {
    h.Violation("register_plugin: plug-in data of " + std::to_string(data_size) + " bytes");
  } else {
    std::memcpy(&r.data, data, sizeof(r.data));
    if (string_handle* suffix = S(r.data.suffix, "register_plugin suffix")) e.suffix = suffix->text;
    r.data.suffix = nullptr;  // the plug-in's string: the host keeps its own copy
  }
  e.accepted = h.options_.refuse_ids.count(id) == 0 && n != nullptr && data != nullptr;
  h.Record(e);
  if (!e.accepted) return 0;
  r.api = api;
  r.id = id;
  r.name = e.name;
  r.suffix = e.suffix;
  h.registrations_.push_back(r);
  return 1;
}

c4dhost_bool RegisterDescription(int32_t id, c4dhost_string name) {
  host& h = H();
  string_handle* n = S(name, "register_description");
  event e;
  e.kind = event::type::register_description;
  e.id = id;
  if (n != nullptr) e.name = n->text;
  e.accepted = n != nullptr && h.options_.refuse_description_ids.count(id) == 0;
  h.Record(e);
  return e.accepted ? 1 : 0;
}

const c4dhost_description_library* FindLibrary(int32_t library_id) {
  return library_id == C4DHOST_LIBRARY_DESCRIPTION ? &H().description_library_ : nullptr;
}

c4dhost_bool LoadResource(c4dhost_filename folder) {
  host& h = H();
  filename_handle* f = F(folder, "load_resource");
  event e;
  e.kind = event::type::resource;
  if (f != nullptr) e.name = f->text;
  e.accepted = f != nullptr && !h.options_.resource_fails;
  if (h.resource_loaded_ && e.accepted) h.Violation("load_resource: the resource is already loaded");
  h.resource_loaded_ = h.resource_loaded_ || e.accepted;
  h.Record(e);
  return e.accepted ? 1 : 0;
}

void FreeResource() {
  host& h = H();
  if (!h.resource_loaded_) h.Violation("free_resource: no resource is loaded");
  h.resource_loaded_ = false;
}

void* Alloc(int64_t size, int32_t line, const char* source) { return Allocate(size, line, source, true); }

void Free(void* block) {
  host& h = H();
  if (block == nullptr) return;
  auto it = h.allocations_.find(block);
  if (it == h.allocations_.end()) {
    h.Violation("free: a block the host did not allocate, or freed twice");
    return;
  }
  h.allocations_.erase(it);
  --h.live_.allocations;
  std::free(block);
  event e;
  e.kind = event::type::free;
  h.Record(e);
}

c4dhost_string StringNew(const char* text8) {
  if (text8 == nullptr) {
    H().Violation("string_new: null text");
    return NewString(u"");
  }
  return NewString(Latin1(text8));
}

int64_t StringLength(c4dhost_string s) {
  string_handle* h = S(s, "string_length");
  return h != nullptr ? static_cast<int64_t>(h->text.size()) : 0;
}

int64_t StringCopy8(c4dhost_string s, char* out, int64_t capacity) {
  string_handle* h = S(s, "string_copy8");
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = '\0';
  if (h == nullptr) return 0;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(h->text.size()), capacity - 1);
  for (int64_t i = 0; i < n; ++i) {
    const char16_t unit = h->text[static_cast<size_t>(i)];
    out[i] = unit <= 0xFF ? static_cast<char>(unit) : '?';
  }
  out[n] = '\0';
  return n;
}

int64_t StringCopy16(c4dhost_string s, uint16_t* out, int64_t capacity) {
  string_handle* h = S(s, "string_copy16");
  if (h == nullptr || out == nullptr || capacity <= 0) return 0;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(h->text.size()), capacity);
  for (int64_t i = 0; i < n; ++i) out[i] = h->text[static_cast<size_t>(i)];
  return n;
}

int32_t StringCompare(c4dhost_string a, c4dhost_string b) {
  string_handle* x = S(a, "string_compare");
  string_handle* y = S(b, "string_compare");
  if (x == nullptr || y == nullptr) return 0;
  const int c = x->text.compare(y->text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void StringFree(c4dhost_string s) {
  if (s == nullptr) return;
  string_handle* h = S(s, "string_free");
  if (h == nullptr) return;
  H().Retire(h);
  --H().live_.strings;
  delete h;
}

c4dhost_filename FilenameFromString(c4dhost_string s) {
  string_handle* h = S(s, "filename_from_string");
  return NewFilename(h != nullptr ? h->text : u"", false);
}

c4dhost_string FilenameToString(c4dhost_filename f) {
  filename_handle* h = F(f, "filename_to_string");
  return NewString(h != nullptr ? h->text : u"");
}

c4dhost_filename FilenameCopy(c4dhost_filename f) {
  filename_handle* h = F(f, "filename_copy");
  return NewFilename(h != nullptr ? h->text : u"", false);
}

void FilenameFree(c4dhost_filename f) {
  if (f == nullptr) return;
  filename_handle* h = F(f, "filename_free");
  if (h == nullptr) return;
  if (h->host_owned) {
    H().Violation("filename_free: a file name the host owns");
    return;
  }
  H().Retire(h);
  --H().live_.filenames;
  delete h;
}

void ConsolePrint(c4dhost_string s) {
  string_handle* h = S(s, "console_print");
  if (h == nullptr) return;
  event e;
  e.kind = event::type::console;
  e.name = h->text;
  for (char16_t unit : h->text) e.bytes.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
  H().Record(e);
}

c4dhost_document DocNew() {
  auto* d = new document();
  H().plugin_documents_.insert(d);
  H().Issue(d, handle_kind::document);
  ++H().live_.documents;
  return AsHandle<c4dhost_document>(d);
}

void IssueDocument(document& d);
void RetireDocument(document& d);

c4dhost_bool DocLoad(c4dhost_document doc, c4dhost_filename name, int32_t flags) {
  document* d = D(doc, "doc_load");
  filename_handle* f = F(name, "doc_load");
  if (d == nullptr || f == nullptr) return 0;
  auto it = H().files_.find(f->text);
  if (it == H().files_.end()) return 0;
  it->second(*d);
  IssueDocument(*d);
  return 1;
}

void DocFree(c4dhost_document doc) {
  if (doc == nullptr) return;
  document* d = D(doc, "doc_free");
  if (d == nullptr) return;
  if (H().plugin_documents_.erase(d) == 0) {
    H().Violation("doc_free: a document the host owns");
    return;
  }
  RetireDocument(*d);
  H().Retire(d);
  --H().live_.documents;
  delete d;
}

c4dhost_object DocFirstObject(c4dhost_document doc) {
  document* d = D(doc, "doc_first_object");
  if (d == nullptr || d->roots.empty()) return nullptr;
  return AsHandle<c4dhost_object>(static_cast<handle_header*>(d->roots.front().get()));
}

c4dhost_material DocFirstMaterial(c4dhost_document doc) {
  document* d = D(doc, "doc_first_material");
  if (d == nullptr || d->materials.empty()) return nullptr;
  return AsHandle<c4dhost_material>(static_cast<handle_header*>(d->materials.front().get()));
}

void DocSelectedObjects(c4dhost_document doc, c4dhost_array array, int32_t flags) {
  document* d = D(doc, "doc_selected_objects");
  array_handle* a = H().Check(array, handle_kind::array, "doc_selected_objects")
                        ? reinterpret_cast<array_handle*>(array)
                        : nullptr;
  if (d == nullptr || a == nullptr) return;
  a->entries.assign(d->selection.begin(), d->selection.end());
}

int32_t BaseType(c4dhost_base b) {
  entity* e = H().CheckBase(b, "base_type");
  return e != nullptr ? e->type : 0;
}

c4dhost_string BaseName(c4dhost_base b) {
  entity* e = H().CheckBase(b, "base_name");
  return NewString(e != nullptr ? e->name : u"");
}

c4dhost_string BaseTypeName(c4dhost_base b) {
  entity* e = H().CheckBase(b, "base_type_name");
  return NewString(e != nullptr ? TypeName(*e) : u"");
}

c4dhost_container BaseData(c4dhost_base b) {
  entity* e = H().CheckBase(b, "base_data");
  return e != nullptr ? AsHandle<c4dhost_container>(&e->data) : nullptr;
}

c4dhost_bool BaseParameter(c4dhost_base b, int32_t id, c4dhost_param* out) {
  ZeroParam(out);
  entity* e = H().CheckBase(b, "base_parameter");
  if (e == nullptr) return 0;
  auto it = e->parameters.find(id);
  if (it == e->parameters.end()) return 0;
  FillParam(it->second, out);
  return 1;
}

int32_t UserCount(c4dhost_base b) {
  entity* e = H().CheckBase(b, "user_count");
  return e != nullptr ? static_cast<int32_t>(e->user.size()) : 0;
}

c4dhost_bool UserEntry(c4dhost_base b, int32_t index, int32_t* id, c4dhost_container* description) {
  if (id != nullptr) *id = 0;
  if (description != nullptr) *description = nullptr;
  entity* e = H().CheckBase(b, "user_entry");
  if (e == nullptr || index < 0 || static_cast<size_t>(index) >= e->user.size()) return 0;
  if (id != nullptr) *id = e->user[static_cast<size_t>(index)]->id;
  if (description != nullptr) {
    *description = AsHandle<c4dhost_container>(&e->user[static_cast<size_t>(index)]->description);
  }
  return 1;
}

c4dhost_bool UserParameter(c4dhost_base b, int32_t id, c4dhost_param* out) {
  ZeroParam(out);
  entity* e = H().CheckBase(b, "user_parameter");
  if (e == nullptr) return 0;
  for (const auto& entry : e->user) {
    if (entry->id == id) {
      FillParam(entry->value, out);
      return 1;
    }
  }
  return 0;
}

c4dhost_object ObjNext(c4dhost_object o) {
  object* x = O(o, "obj_next");
  if (x == nullptr) return nullptr;
  const std::vector<std::unique_ptr<object>>* run =
      x->parent != nullptr ? &x->parent->children : (x->owner != nullptr ? &x->owner->roots : nullptr);
  object* next = nullptr;
  if (run != nullptr && x->run_index < run->size() && (*run)[x->run_index].get() == x) {
    next = x->run_index + 1 < run->size() ? (*run)[x->run_index + 1].get() : nullptr;
  } else if (run != nullptr) {
    next = NextIn(*run, x);
  }
  return next != nullptr ? AsHandle<c4dhost_object>(static_cast<handle_header*>(next)) : nullptr;
}

c4dhost_object ObjFirstChild(c4dhost_object o) {
  object* x = O(o, "obj_first_child");
  if (x == nullptr || x->children.empty()) return nullptr;
  return AsHandle<c4dhost_object>(static_cast<handle_header*>(x->children.front().get()));
}

void ObjGlobalMatrix(c4dhost_object o, double out[12]) {
  object* x = O(o, "obj_global_matrix");
  const std::array<double, 12> m = x != nullptr ? x->Global() : std::array<double, 12>{};
  std::memcpy(out, m.data(), sizeof(double) * 12);
}

void ObjLocalMatrix(c4dhost_object o, double out[12]) {
  object* x = O(o, "obj_local_matrix");
  const std::array<double, 12> m = x != nullptr ? x->local : std::array<double, 12>{};
  std::memcpy(out, m.data(), sizeof(double) * 12);
}

c4dhost_tag ObjFirstTag(c4dhost_object o) {
  object* x = O(o, "obj_first_tag");
  if (x == nullptr || x->tags.empty()) return nullptr;
  return AsHandle<c4dhost_tag>(static_cast<handle_header*>(x->tags.front().get()));
}

c4dhost_tag ObjTag(c4dhost_object o, int32_t type, int32_t index) {
  object* x = O(o, "obj_tag");
  if (x == nullptr) return nullptr;
  int32_t seen = 0;
  for (const auto& t : x->tags) {
    if (t->type != type) continue;
    if (seen++ == index) return AsHandle<c4dhost_tag>(static_cast<handle_header*>(t.get()));
  }
  return nullptr;
}

const double* ObjPoints(c4dhost_object o, int32_t* count) {
  object* x = O(o, "obj_points");
  if (count != nullptr) *count = x != nullptr ? x->PointCount() : 0;
  return x != nullptr && !x->points.empty() ? x->points.data() : nullptr;
}

const int32_t* ObjPolygons(c4dhost_object o, int32_t* count) {
  object* x = O(o, "obj_polygons");
  if (count != nullptr) *count = x != nullptr ? x->PolygonCount() : 0;
  return x != nullptr && !x->polygons.empty() ? x->polygons.data() : nullptr;
}

float* ObjCreatePhongNormals(c4dhost_object o) {
  object* x = O(o, "obj_create_phong_normals");
  if (x == nullptr || x->phong_fails || x->PolygonCount() == 0) return nullptr;
  const size_t polygons = static_cast<size_t>(x->PolygonCount());
  auto* normals = static_cast<float*>(
      Allocate(static_cast<int64_t>(polygons * 12 * sizeof(float)), 0, "CreatePhongNormals", false));
  if (normals == nullptr) return nullptr;
  if (x->phong_normals.size() == polygons * 12) {
    std::memcpy(normals, x->phong_normals.data(), polygons * 12 * sizeof(float));
    return normals;
  }
  const int32_t points = x->PointCount();
  for (size_t p = 0; p < polygons; ++p) {
    const int32_t* v = &x->polygons[p * 4];
    if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= points || v[1] >= points || v[2] >= points) continue;
    const double* a = &x->points[static_cast<size_t>(v[0]) * 3];
    const double* b = &x->points[static_cast<size_t>(v[1]) * 3];
    const double* c = &x->points[static_cast<size_t>(v[2]) * 3];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0) {
      for (double& k : n) k /= length;
    }
    for (int corner = 0; corner < 4; ++corner) {
      for (int k = 0; k < 3; ++k) normals[p * 12 + corner * 3 + k] = static_cast<float>(n[k]);
    }
  }
  return normals;
}

c4dhost_tag TagNext(c4dhost_tag t) {
  tag* x = T(t, "tag_next");
  if (x == nullptr || x->holder == nullptr) return nullptr;
  tag* next = NextIn(x->holder->tags, x);
  return next != nullptr ? AsHandle<c4dhost_tag>(static_cast<handle_header*>(next)) : nullptr;
}

c4dhost_bool SelSegment(c4dhost_tag t, int32_t index, int32_t* first, int32_t* last) {
  if (first != nullptr) *first = 0;
  if (last != nullptr) *last = 0;
  tag* x = T(t, "sel_segment");
  if (x == nullptr || index < 0 || static_cast<size_t>(index) >= x->segments.size()) return 0;
  if (first != nullptr) *first = x->segments[static_cast<size_t>(index)].first;
  if (last != nullptr) *last = x->segments[static_cast<size_t>(index)].second;
  return 1;
}

int32_t UvwCount(c4dhost_tag t) {
  tag* x = T(t, "uvw_count");
  return x != nullptr ? static_cast<int32_t>(x->uvw.size()) : 0;
}

// One polygon's corner values of a tag's per-polygon list: zeros and false
// when there is no such tag or polygon.
template <typename V, size_t N>
c4dhost_bool PolygonValues(const tag* x, std::vector<std::array<V, N>> tag::*list, int32_t polygon, V out[N]) {
  std::memset(out, 0, sizeof(V) * N);
  if (x == nullptr || polygon < 0 || static_cast<size_t>(polygon) >= (x->*list).size()) return 0;
  std::memcpy(out, (x->*list)[static_cast<size_t>(polygon)].data(), sizeof(V) * N);
  return 1;
}

c4dhost_bool UvwPolygon(c4dhost_tag t, int32_t polygon, double out[12]) {
  return PolygonValues(T(t, "uvw_polygon"), &tag::uvw, polygon, out);
}

const float* VmapValues(c4dhost_tag t, int32_t* count) {
  tag* x = T(t, "vmap_values");
  if (count != nullptr) *count = x != nullptr ? static_cast<int32_t>(x->vmap.size()) : 0;
  return x != nullptr && !x->vmap.empty() ? x->vmap.data() : nullptr;
}

int32_t VcolCount(c4dhost_tag t) {
  tag* x = T(t, "vcol_count");
  return x != nullptr ? static_cast<int32_t>(x->vcol.size()) : 0;
}

c4dhost_bool VcolPolygon(c4dhost_tag t, int32_t polygon, float out[16]) {
  return PolygonValues(T(t, "vcol_polygon"), &tag::vcol, polygon, out);
}

c4dhost_material TextureMaterial(c4dhost_tag t) {
  tag* x = T(t, "texture_material");
  if (x == nullptr || x->texture_material == nullptr) return nullptr;
  return AsHandle<c4dhost_material>(static_cast<handle_header*>(x->texture_material));
}

c4dhost_material MatNext(c4dhost_material m) {
  material* x = M(m, "mat_next");
  if (x == nullptr || x->owner == nullptr) return nullptr;
  material* next = NextIn(x->owner->materials, x);
  return next != nullptr ? AsHandle<c4dhost_material>(static_cast<handle_header*>(next)) : nullptr;
}

c4dhost_channel MatChannel(c4dhost_material m, int32_t id) {
  material* x = M(m, "mat_channel");
  if (x == nullptr) return nullptr;
  auto it = x->channels.find(id);
  return it != x->channels.end() ? AsHandle<c4dhost_channel>(it->second.get()) : nullptr;
}

c4dhost_bool MatChannelState(c4dhost_material m, int32_t id) {
  material* x = M(m, "mat_channel_state");
  if (x == nullptr) return 0;
  auto it = x->channels.find(id);
  return it != x->channels.end() && it->second->enabled ? 1 : 0;
}

c4dhost_container ChannelData(c4dhost_channel c) {
  if (!H().Check(c, handle_kind::channel, "channel_data")) return nullptr;
  return AsHandle<c4dhost_container>(&reinterpret_cast<channel*>(c)->data);
}

int32_t MatLayerCount(c4dhost_material m) {
  material* x = M(m, "mat_layer_count");
  return x != nullptr ? static_cast<int32_t>(x->layers.size()) : 0;
}

c4dhost_bool MatLayer(c4dhost_material m, int32_t index, int32_t* id, c4dhost_string* name) {
  if (id != nullptr) *id = 0;
  if (name != nullptr) *name = nullptr;
  material* x = M(m, "mat_layer");
  if (x == nullptr || index < 0 || static_cast<size_t>(index) >= x->layers.size()) return 0;
  const material::layer& l = x->layers[static_cast<size_t>(index)];
  if (id != nullptr) *id = l.id;
  if (name != nullptr && l.has_name) *name = NewString(l.name);
  return 1;
}

c4dhost_string GetText(c4dhost_container c, int32_t id, c4dhost_bool* present) {
  const value* v = Find(C(c, "get_text"), id);
  const bool ok = v != nullptr && v->kind == value::type::text;
  SetPresent(present, ok);
  return NewString(ok ? v->text : u"");
}

c4dhost_filename GetFilename(c4dhost_container c, int32_t id, c4dhost_bool* present) {
  const value* v = Find(C(c, "get_filename"), id);
  const bool ok = v != nullptr && v->kind == value::type::filename;
  SetPresent(present, ok);
  return NewFilename(ok ? v->text : u"", false);
}

c4dhost_base GetLink(c4dhost_container c, int32_t id, c4dhost_document doc, int32_t type_check) {
  const value* v = Find(C(c, "get_link"), id);
  document* d = D(doc, "get_link");
  if (v == nullptr || v->kind != value::type::link || v->link == nullptr || d == nullptr) return nullptr;
  entity* target = v->link;
  // A link into a document that was freed, or into another document, does not resolve.
  if (H().handles_.count(static_cast<handle_header*>(target)) == 0 || target->owner != d) return nullptr;
  if (type_check == C4DHOST_CHECK_BASEOBJECT) {
    if (target->kind != handle_kind::object) return nullptr;
  } else if (type_check != 0 && target->type != type_check) {
    return nullptr;
  }
  return AsBase(target);
}

double GetReal(c4dhost_container c, int32_t id, c4dhost_bool* present) {
  const value* v = Find(C(c, "get_real"), id);
  if (v != nullptr && v->kind == value::type::real) {
    SetPresent(present, true);
    return v->real;
  }
  if (v != nullptr && v->kind == value::type::integer) {
    SetPresent(present, true);
    return v->integer;
  }
  SetPresent(present, false);
  return 0.0;
}

int32_t GetInt(c4dhost_container c, int32_t id, c4dhost_bool* present) {
  const value* v = Find(C(c, "get_int"), id);
  if (v != nullptr && v->kind == value::type::integer) {
    SetPresent(present, true);
    return v->integer;
  }
  if (v != nullptr && v->kind == value::type::real && std::isfinite(v->real) &&
      std::fabs(v->real) < 2147483647.0) {
    SetPresent(present, true);
    return static_cast<int32_t>(v->real);
  }
  SetPresent(present, false);
  return 0;
}

void GetVector(c4dhost_container c, int32_t id, double out[3], c4dhost_bool* present) {
  out[0] = out[1] = out[2] = 0.0;
  const value* v = Find(C(c, "get_vector"), id);
  const bool ok = v != nullptr && v->kind == value::type::vector;
  if (ok) std::memcpy(out, v->vector, sizeof(double) * 3);
  SetPresent(present, ok);
}

c4dhost_array ArrayNew() {
  auto* a = new array_handle();
  H().Issue(a, handle_kind::array);
  ++H().live_.arrays;
  return reinterpret_cast<c4dhost_array>(a);
}

array_handle* A(c4dhost_array a, const char* call) {
  return H().Check(a, handle_kind::array, call) ? reinterpret_cast<array_handle*>(a) : nullptr;
}

int32_t ArrayCount(c4dhost_array a) {
  array_handle* x = A(a, "array_count");
  return x != nullptr ? static_cast<int32_t>(x->entries.size()) : 0;
}

c4dhost_base ArrayEntry(c4dhost_array a, int32_t index) {
  array_handle* x = A(a, "array_entry");
  if (x == nullptr || index < 0 || static_cast<size_t>(index) >= x->entries.size()) return nullptr;
  return AsBase(x->entries[static_cast<size_t>(index)]);
}

void ArrayFree(c4dhost_array a) {
  if (a == nullptr) return;
  array_handle* x = A(a, "array_free");
  if (x == nullptr) return;
  H().Retire(x);
  --H().live_.arrays;
  delete x;
}

c4dhost_file FileNew() {
  if (H().options_.no_save_object) return nullptr;
  auto* f = new file_handle();
  H().Issue(f, handle_kind::file);
  ++H().live_.files;
  return reinterpret_cast<c4dhost_file>(f);
}

int32_t FileClose(c4dhost_file f) {
  host& h = H();
  if (!h.Check(f, handle_kind::file, "file_close")) return C4DHOST_FILEERROR_INVALID;
  auto* x = reinterpret_cast<file_handle*>(f);
  if (x->closed) h.Violation("file_close: closed twice");
  x->closed = true;
  event e;
  e.kind = event::type::close;
  e.result = h.options_.close_result;
  h.Record(e);
  return h.options_.close_result;
}

void FileFree(c4dhost_file f) {
  if (f == nullptr) return;
  if (!H().Check(f, handle_kind::file, "file_free")) return;
  auto* x = reinterpret_cast<file_handle*>(f);
  H().Retire(x);
  --H().live_.files;
  delete x;
}

// Every entity, channel and container of a document becomes a live handle.
void IssueDocument(document& d) {
  host& h = H();
  h.Issue(&d, handle_kind::document);
  d.ForEachEntity([&](const entity& e) {
    auto& x = const_cast<entity&>(e);
    x.owner = &d;
    h.Issue(static_cast<handle_header*>(&x), x.kind);
    h.Issue(&x.data, handle_kind::container);
    for (auto& entry : x.user) h.Issue(&entry->description, handle_kind::container);
    if (x.kind == handle_kind::material) {
      for (auto& [id, c] : static_cast<material&>(x).channels) {
        h.Issue(c.get(), handle_kind::channel);
        h.Issue(&c->data, handle_kind::container);
      }
    }
  });
}

void RetireDocument(document& d) {
  host& h = H();
  d.ForEachEntity([&](const entity& e) {
    auto& x = const_cast<entity&>(e);
    h.Retire(static_cast<handle_header*>(&x));
    h.Retire(&x.data);
    for (auto& entry : x.user) h.Retire(&entry->description);
    if (x.kind == handle_kind::material) {
      for (auto& [id, c] : static_cast<material&>(x).channels) {
        h.Retire(c.get());
        h.Retire(&c->data);
      }
    }
  });
}

std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

// --- host ----------------------------------------------------------------------------

host::host(host_options options) : options_(std::move(options)) {
  if (g_host != nullptr) std::fprintf(stderr, "c4d stand-in: a second host in one process\n");
  g_host = this;
  table_.api_version = options_.api_version;
  table_.table_size = static_cast<int32_t>(sizeof(c4dhost_table));
  table_.register_plugin = &RegisterPlugin;
  table_.find_library = &FindLibrary;
  table_.load_resource = &LoadResource;
  table_.free_resource = &FreeResource;
  table_.alloc = &Alloc;
  table_.free = &Free;
  table_.string_new = &StringNew;
  table_.string_length = &StringLength;
  table_.string_copy8 = &StringCopy8;
  table_.string_copy16 = &StringCopy16;
  table_.string_compare = &StringCompare;
  table_.string_free = &StringFree;
  table_.filename_from_string = &FilenameFromString;
  table_.filename_to_string = &FilenameToString;
  table_.filename_copy = &FilenameCopy;
  table_.filename_free = &FilenameFree;
  table_.console_print = &ConsolePrint;
  table_.doc_new = &DocNew;
  table_.doc_load = &DocLoad;
  table_.doc_free = &DocFree;
  table_.doc_first_object = &DocFirstObject;
  table_.doc_first_material = &DocFirstMaterial;
  table_.doc_selected_objects = &DocSelectedObjects;
  table_.base_type = &BaseType;
  table_.base_name = &BaseName;
  table_.base_type_name = &BaseTypeName;
  table_.base_data = &BaseData;
  table_.base_parameter = &BaseParameter;
  table_.user_count = &UserCount;
  table_.user_entry = &UserEntry;
  table_.user_parameter = &UserParameter;
  table_.obj_next = &ObjNext;
  table_.obj_first_child = &ObjFirstChild;
  table_.obj_global_matrix = &ObjGlobalMatrix;
  table_.obj_local_matrix = &ObjLocalMatrix;
  table_.obj_first_tag = &ObjFirstTag;
  table_.obj_tag = &ObjTag;
  table_.obj_points = &ObjPoints;
  table_.obj_polygons = &ObjPolygons;
  table_.obj_create_phong_normals = &ObjCreatePhongNormals;
  table_.tag_next = &TagNext;
  table_.sel_segment = &SelSegment;
  table_.uvw_count = &UvwCount;
  table_.uvw_polygon = &UvwPolygon;
  table_.vmap_values = &VmapValues;
  table_.vcol_count = &VcolCount;
  table_.vcol_polygon = &VcolPolygon;
  table_.texture_material = &TextureMaterial;
  table_.mat_next = &MatNext;
  table_.mat_channel = &MatChannel;
  table_.mat_channel_state = &MatChannelState;
  table_.channel_data = &ChannelData;
  table_.mat_layer_count = &MatLayerCount;
  table_.mat_layer = &MatLayer;
  table_.get_text = &GetText;
  table_.get_filename = &GetFilename;
  table_.get_link = &GetLink;
  table_.get_real = &GetReal;
  table_.get_int = &GetInt;
  table_.get_vector = &GetVector;
  table_.array_new = &ArrayNew;
  table_.array_count = &ArrayCount;
  table_.array_entry = &ArrayEntry;
  table_.array_free = &ArrayFree;
  table_.file_new = &FileNew;
  table_.file_close = &FileClose;
  table_.file_free = &FileFree;
  description_library_.version = 1;
  description_library_.register_description = &RegisterDescription;
}

host::~host() {
  // What the plug-in still holds (a plug-in that was never released keeps its
  // folder) goes with the host; the plug-in is not called again.
  for (const auto& [handle, kind] : handles_) {
    auto* header = reinterpret_cast<handle_header*>(const_cast<void*>(handle));
    switch (kind) {
      case handle_kind::string:
        delete static_cast<string_handle*>(header);
        break;
      case handle_kind::filename:
        delete static_cast<filename_handle*>(header);
        break;
      case handle_kind::array:
        delete static_cast<array_handle*>(header);
        break;
      case handle_kind::file:
        delete static_cast<file_handle*>(header);
        break;
      default:
        break;
    }
  }
  handles_.clear();
  for (document* d : plugin_documents_) delete d;
  for (const auto& [block, size] : allocations_) std::free(block);
  if (g_host == this) g_host = nullptr;
}

host* host::Current() { return g_host; }

c4dhost_document host::DocumentHandle(document& doc) {
  IssueDocument(doc);
  return reinterpret_cast<c4dhost_document>(&doc);
}

document& host::NewDocument() {
  host_documents_.push_back(std::make_unique<document>());
  return *host_documents_.back();
}

void host::RegisterFile(const std::u16string& name, std::function<void(document&)> build) {
  files_[name] = std::move(build);
}

bool host::Load(const std::string& path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    std::fprintf(stderr, "c4d stand-in: cannot load '%s': %s\n", path.c_str(), dlerror());
    return false;
  }
  main_ = reinterpret_cast<c4dhost_main_function>(dlsym(library_, "c4d_main"));
  if (main_ == nullptr) {
    std::fprintf(stderr, "c4d stand-in: '%s' has no c4d_main\n", path.c_str());
    return false;
  }
  return true;
}

int32_t host::Main(int32_t action, void* a1, void* a2, void* a3) {
  if (main_ == nullptr) return kNoSaver;
  const int32_t result = main_(action, a1, a2, a3);
  event e;
  e.kind = event::type::call;
  e.id = action;
  e.result = result;
  Record(e);
  return result;
}

int32_t host::Attach() {
  table_.api_version = options_.api_version;
  if (plugin_dir_handle_ == nullptr) plugin_dir_handle_ = NewFilename(options_.plugin_dir, true);
  return Main(1, &table_, nullptr, options_.pass_plugin_dir ? plugin_dir_handle_ : nullptr);
}

std::pair<int32_t, int32_t> host::Start() {
  const int32_t first = Attach();
  const int32_t second = StartPlugin();
  return {first, second};
}

std::u16string WithSuffix(const std::u16string& file_name, const std::u16string& suffix) {
  if (file_name.empty() || suffix.empty()) return file_name;
  const std::u16string ending = u"." + suffix;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  if (file_name.size() >= ending.size() &&
      std::equal(ending.begin(), ending.end(), file_name.end() - static_cast<long>(ending.size()),
                 [&](char16_t a, char16_t b) { return lower(a) == lower(b); })) {
    return file_name;
  }
  return file_name + ending;
}

int32_t host::Save(int32_t id, const std::u16string& file_name, document& doc, int32_t flags) {
  const saver_registration* saver = nullptr;
  for (const saver_registration& r : registrations_) {
    if (r.id == id) saver = &r;
  }
  if (saver == nullptr || saver->data.allocate == nullptr) return kNoSaver;
  IssueDocument(doc);
  const live_counts before = live_;
  void* object = saver->data.allocate();
  if (object == nullptr) return kNoSaverObject;
  c4dhost_filename name = NewFilename(WithSuffix(file_name, saver->suffix), true);
  const int32_t result = saver->data.save(object, name, reinterpret_cast<c4dhost_document>(&doc), flags);
  saver->data.destroy(object);
  auto* f = reinterpret_cast<filename_handle*>(name);
  Retire(f);
  delete f;
  const live_counts after = live_;
  auto compare = [&](const char* kind, int64_t a, int64_t b) {
    if (a != b) Violation(std::string("after a save ") + std::to_string(b - a) + " " + kind + " still live");
  };
  compare("strings", before.strings, after.strings);
  compare("file names", before.filenames, after.filenames);
  compare("documents", before.documents, after.documents);
  compare("object arrays", before.arrays, after.arrays);
  compare("save result objects", before.files, after.files);
  compare("allocations", before.allocations, after.allocations);
  SyncMessageBoxes();
  return result;
}

void host::Unload() {
  if (main_ != nullptr) Main(3, nullptr, nullptr, nullptr);
  registrations_.clear();
  if (library_ != nullptr) dlclose(library_);
  library_ = nullptr;
  main_ = nullptr;
}

const std::vector<event>& host::Events() {
  SyncMessageBoxes();
  return events_;
}

std::vector<std::string> host::ConsoleLines() {
  std::vector<std::string> lines;
  for (const event& e : Events()) {
    if (e.kind == event::type::console) lines.push_back(e.bytes);
  }
  return lines;
}

void host::Violation(const std::string& what) { violations_.push_back(what); }

void host::Record(event e) {
  SyncMessageBoxes();
  events_.push_back(std::move(e));
}

void host::Issue(const void* handle, handle_kind kind) {
  if (handle != nullptr) handles_[handle] = kind;
}

void host::Retire(const void* handle) { handles_.erase(handle); }

bool host::Check(const void* handle, handle_kind kind, const char* call) {
  if (handle == nullptr) return false;
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    Violation(std::string(call) + ": a handle the host did not issue, or one already given back");
    return false;
  }
  if (it->second != kind) {
    Violation(std::string(call) + ": a " + HandleKindName(it->second) + " handle where a " +
              HandleKindName(kind) + " handle belongs");
    return false;
  }
  return true;
}

entity* host::CheckBase(const void* handle, const char* call) {
  if (handle == nullptr) return nullptr;
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    Violation(std::string(call) + ": a handle the host did not issue, or one already given back");
    return nullptr;
  }
  switch (it->second) {
    case handle_kind::object:
    case handle_kind::tag:
    case handle_kind::material:
    case handle_kind::shader:
      return static_cast<entity*>(reinterpret_cast<handle_header*>(const_cast<void*>(handle)));
    default:
      Violation(std::string(call) + ": a " + HandleKindName(it->second) + " handle where an entity belongs");
      return nullptr;
  }
}

void host::SyncMessageBoxes() {
  const winstandin::journal& j = winstandin::Journal();
  for (; message_boxes_seen_ < j.message_boxes.size(); ++message_boxes_seen_) {
    const winstandin::message_box_record& m = j.message_boxes[message_boxes_seen_];
    event e;
    // The framework's dialogs are message boxes under the host's caption.
    e.kind = m.caption == c4d_framework::kDialogCaption && !m.has_owner ? event::type::dialog
                                                                        : event::type::message_box;
    e.name = m.text;
    e.caption = m.caption;
    e.result = m.type;
    events_.push_back(std::move(e));
  }
  for (; platform_violations_seen_ < j.violations.size(); ++platform_violations_seen_) {
    violations_.push_back("platform: " + j.violations[platform_violations_seen_]);
  }
}

std::string host::Report() {
  std::ostringstream out;
  for (const event& e : Events()) {
    switch (e.kind) {
      case event::type::call:
        out << "call " << e.id << " -> " << e.result << "\n";
        break;
      case event::type::register_plugin:
        out << "register api=" << e.api << " type=" << e.plugin_type << " id=" << e.id
            << " name=" << Quote(ToUtf8(e.name)) << " suffix=" << Quote(ToUtf8(e.suffix))
            << " accepted=" << e.accepted << "\n";
        break;
      case event::type::register_description:
        out << "description id=" << e.id << " name=" << Quote(ToUtf8(e.name)) << " accepted=" << e.accepted
            << "\n";
        break;
      case event::type::console:
        out << "console " << Quote(e.bytes) << "\n";
        break;
      case event::type::dialog:
        out << "dialog type=" << e.result << " " << Quote(ToUtf8(e.name)) << "\n";
        break;
      case event::type::message_box:
        out << "msgbox caption=" << Quote(ToUtf8(e.caption)) << " type=" << e.result << " "
            << Quote(ToUtf8(e.name)) << "\n";
        break;
      case event::type::close:
        out << "close -> " << e.result << "\n";
        break;
      case event::type::alloc:
        out << "alloc size=" << e.size << " line=" << e.line << " source=" << Quote(e.source)
            << (e.result != 0 ? "" : " -> null") << "\n";
        break;
      case event::type::free:
        out << "free\n";
        break;
      case event::type::resource:
        out << "resource folder=" << Quote(ToUtf8(e.name)) << " loaded=" << e.accepted << "\n";
        break;
    }
  }
  out << "live strings=" << live_.strings << " filenames=" << live_.filenames
      << " documents=" << live_.documents << " arrays=" << live_.arrays << " files=" << live_.files
      << " allocations=" << live_.allocations << "\n";
  for (const std::string& v : violations_) out << "violation " << v << "\n";
  return out.str();
}

// --- isolation -------------------------------------------------------------------------

std::string RunIsolated(const std::string& folder, const std::function<std::string()>& fn) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  int fds[2];
  if (pipe(fds) != 0) return "CHILD FAILED: no pipe\n";
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return "CHILD FAILED: no fork\n";
  }
  if (child == 0) {
    close(fds[0]);
    alarm(120);
    if (chdir(folder.c_str()) != 0) _exit(3);
    // The plug-in echoes its log to standard output: keep it beside the log.
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      close(out);
    }
    std::string report = fn();
    std::fflush(stdout);
    size_t written = 0;
    while (written < report.size()) {
      const ssize_t n = write(fds[1], report.data() + written, report.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "CHILD FAILED (status " + std::to_string(status) + ")\n" + report;
  }
  return report;
}

std::string PluginPath(const std::string& plugin_dir, int release) {
  return plugin_dir + "/orvex-c4d-r" + std::to_string(release) + "-to-qgd.cdl64";
}

}  // namespace c4dstandin
