/*
 * Implements the framework layer: three file-scope globals hold the host's function table, a host
 * copy of the plug-in's folder and whether the resource is loaded, and H() hands that table to the
 * wrappers. KeepTable has to come first; KeepPluginPath, LoadResource and ReleaseResources then
 * use the kept table and path, and ReleaseResources undoes both. The view and owner wrappers check
 * their handle and the table before calling through it, and otherwise answer with zero, null or an
 * empty owner. Owning wrappers give their handles back through the table on destruction and move
 * assignment. The scene saver's thunks turn host calls into calls on a c4d_scene_saver.
 */
#include "sdk/c4d/c4d_framework.h"

#include <cstring>
#include <exception>

namespace {

// The table the wrappers call through; it stays null until KeepTable, and H() reads it.
const c4dhost_table* g_table = nullptr;
// Host copy of the plug-in's folder owned by this file; it is freed on replacement in
// KeepPluginPath and in ReleaseResources.
c4dhost_filename g_plugin_path = nullptr;
// Set after a successful load_resource, so LoadResource loads once and ReleaseResources frees only
// what was actually loaded.
bool g_resource_loaded = false;

const c4dhost_table* H() { return c4d_framework::Host(); }

// Host reads take an optional out flag: when the caller passes no `present`, the host gets null
// and is not asked; otherwise it writes into the caller's local flag.
c4dhost_bool* PresentOut(bool* present, c4dhost_bool& flag) { return present != nullptr ? &flag : nullptr; }

// Copies a raw host parameter into out; the text handle passes into out.text, whose move
// assignment frees any string out held before, so raw.text must not be freed separately.
void FillParam(c4dhost_param& raw, c4d_param& out) {
  out.type = raw.type;
  out.integer = raw.integer;
  out.real = raw.real;
  out.vector[0] = raw.vector[0];
  out.vector[1] = raw.vector[1];
  out.vector[2] = raw.vector[2];
  out.text = c4d_host_string(raw.text);
}

}  // namespace

// --- c4d_framework ---------------------------------------------------------------

const c4dhost_table* c4d_framework::Host() { return g_table; }

void c4d_framework::KeepTable(const c4dhost_table* table) { g_table = table; }

bool c4d_framework::KeepPluginPath(c4dhost_filename path) {
  if (g_table == nullptr || path == nullptr) return false;
  // The old copy is freed before the new one is taken; if filename_copy fails, the result is false
  // and no path is kept at all.
  if (g_plugin_path != nullptr) g_table->filename_free(g_plugin_path);
  g_plugin_path = g_table->filename_copy(path);
  return g_plugin_path != nullptr;
}

bool c4d_framework::HasPluginPath() { return g_plugin_path != nullptr; }

c4d_host_string c4d_framework::PluginPathString() {
  if (g_table == nullptr || g_plugin_path == nullptr) return c4d_host_string();
  return c4d_host_string(g_table->filename_to_string(g_plugin_path));
}

bool c4d_framework::StartStep() { return g_table != nullptr; }

bool c4d_framework::LoadResource() {
  if (g_table == nullptr || g_plugin_path == nullptr) return false;
  // Once a load has succeeded, repeated calls return true without asking the host again.
  if (g_resource_loaded) return true;
  g_resource_loaded = g_table->load_resource(g_plugin_path) != 0;
  return g_resource_loaded;
}

void c4d_framework::ReleaseResources() {
  // Without a table nothing can be freed, so the flag and the path are left as they are.
  if (g_table == nullptr) return;
  // free_resource runs only after a successful load; clearing the flag lets a later LoadResource
  // load again.
  if (g_resource_loaded) g_table->free_resource();
  g_resource_loaded = false;
  if (g_plugin_path != nullptr) g_table->filename_free(g_plugin_path);
  g_plugin_path = nullptr;
}

bool c4d_framework::RegisterSceneSaver(int32_t api, int32_t id, const c4d_host_string& name,
                                       const c4d_host_string& description, const c4dhost_saver_data& data) {
  if (g_table == nullptr) return false;
  // An empty or null description (Length 0) skips the description library entirely.
  if (description.Length() > 0) {
    const c4dhost_description_library* library = g_table->find_library(C4DHOST_LIBRARY_DESCRIPTION);
    if (library == nullptr || library->register_description == nullptr) return false;
    if (library->register_description(id, description.Get()) == 0) return false;
  }
  // The byte size of data goes with it, so the host can tell how much saver data it was given.
  return g_table->register_plugin(api, C4DHOST_PLUGINTYPE_SCENESAVER, id, name.Get(), &data,
                                  static_cast<int32_t>(sizeof(data))) != 0;
}

void c4d_framework::ConsolePrint(const char* text8) {
  if (g_table == nullptr) return;
  // The temporary host string is freed by its destructor when the function returns.
  c4d_host_string s = c4d_host_string::FromText8(text8);
  if (s.Get() != nullptr) g_table->console_print(s.Get());
}

// --- c4d_host_string ---------------------------------------------------------------

c4d_host_string& c4d_host_string::operator=(c4d_host_string&& o) noexcept {
  // The self check keeps a self-move from freeing the handle it is about to keep.
  if (this != &o) {
    // If the table is already gone, the handle is dropped rather than freed through a null table.
    if (s_ != nullptr && H() != nullptr) H()->string_free(s_);
    s_ = std::exchange(o.s_, nullptr);
  }
  return *this;
}

c4d_host_string::~c4d_host_string() {
  if (s_ != nullptr && H() != nullptr) H()->string_free(s_);
}

c4d_host_string c4d_host_string::FromText8(const char* text8) {
  if (H() == nullptr) return c4d_host_string();
  // A null text becomes an empty host string rather than a null argument to string_new.
  return c4d_host_string(H()->string_new(text8 != nullptr ? text8 : ""));
}

int64_t c4d_host_string::Length() const {
  if (s_ == nullptr || H() == nullptr) return 0;
  const int64_t n = H()->string_length(s_);
  // A negative length from the host reads as 0.
  return n > 0 ? n : 0;
}

std::u16string c4d_host_string::ToUnits() const {
  const int64_t n = Length();
  // Length also returned 0 when the handle or table is null, so H() below is known to be non-null.
  if (n == 0) return std::u16string();
  std::u16string out(static_cast<size_t>(n), u'\0');
  const int64_t copied = H()->string_copy16(s_, reinterpret_cast<uint16_t*>(out.data()), n);
  // Only a count within the buffer is kept: with n = 5, a copy of 3 units leaves 3 units, while 7
  // or -1 leaves an empty string.
  out.resize(copied > 0 && copied <= n ? static_cast<size_t>(copied) : 0);
  return out;
}

// --- c4d_host_filename --------------------------------------------------------------

c4d_host_filename& c4d_host_filename::operator=(c4d_host_filename&& o) noexcept {
  if (this != &o) {
    if (f_ != nullptr && H() != nullptr) H()->filename_free(f_);
    f_ = std::exchange(o.f_, nullptr);
  }
  return *this;
}

c4d_host_filename::~c4d_host_filename() {
  if (f_ != nullptr && H() != nullptr) H()->filename_free(f_);
}

c4d_host_filename c4d_host_filename::FromString(const c4d_host_string& s) {
  if (H() == nullptr || s.Get() == nullptr) return c4d_host_filename();
  return c4d_host_filename(H()->filename_from_string(s.Get()));
}

c4d_host_string c4d_host_filename::StringOf(c4dhost_filename f) {
  if (H() == nullptr || f == nullptr) return c4d_host_string();
  return c4d_host_string(H()->filename_to_string(f));
}

// --- c4d_container -----------------------------------------------------------------

c4d_host_string c4d_container::GetText(int32_t id, bool* present) const {
  c4dhost_bool flag = 0;
  c4d_host_string s;
  // The flag stays 0 when the container or table is null, so present then reports false.
  if (c_ != nullptr && H() != nullptr) s = c4d_host_string(H()->get_text(c_, id, PresentOut(present, flag)));
  if (present != nullptr) *present = flag != 0;
  return s;
}

c4d_host_filename c4d_container::GetFilename(int32_t id, bool* present) const {
  c4dhost_bool flag = 0;
  c4d_host_filename f;
  if (c_ != nullptr && H() != nullptr)
    f = c4d_host_filename(H()->get_filename(c_, id, PresentOut(present, flag)));
  if (present != nullptr) *present = flag != 0;
  return f;
}

c4dhost_base c4d_container::GetLink(int32_t id, c4dhost_document doc, int32_t type_check) const {
  if (c_ == nullptr || H() == nullptr) return nullptr;
  return H()->get_link(c_, id, doc, type_check);
}

double c4d_container::GetReal(int32_t id, bool* present) const {
  c4dhost_bool flag = 0;
  double v = 0.0;
  if (c_ != nullptr && H() != nullptr) v = H()->get_real(c_, id, PresentOut(present, flag));
  if (present != nullptr) *present = flag != 0;
  return v;
}

int32_t c4d_container::GetInt(int32_t id, bool* present) const {
  c4dhost_bool flag = 0;
  int32_t v = 0;
  if (c_ != nullptr && H() != nullptr) v = H()->get_int(c_, id, PresentOut(present, flag));
  if (present != nullptr) *present = flag != 0;
  return v;
}

void c4d_container::GetVector(int32_t id, double out[3], bool* present) const {
  c4dhost_bool flag = 0;
  // The vector is zeroed first, so an absent id or null container reads as (0, 0, 0).
  out[0] = out[1] = out[2] = 0.0;
  if (c_ != nullptr && H() != nullptr) H()->get_vector(c_, id, out, PresentOut(present, flag));
  if (present != nullptr) *present = flag != 0;
}

// --- c4d_base ------------------------------------------------------------------------

int32_t c4d_base::GetType() const { return b_ != nullptr && H() != nullptr ? H()->base_type(b_) : 0; }

c4d_host_string c4d_base::GetName() const {
  return b_ != nullptr && H() != nullptr ? c4d_host_string(H()->base_name(b_)) : c4d_host_string();
}

c4d_host_string c4d_base::GetTypeName() const {
  return b_ != nullptr && H() != nullptr ? c4d_host_string(H()->base_type_name(b_)) : c4d_host_string();
}

c4d_container c4d_base::GetData() const {
  return b_ != nullptr && H() != nullptr ? c4d_container(H()->base_data(b_)) : c4d_container();
}

bool c4d_base::GetParameter(int32_t id, c4d_param& out) const {
  c4dhost_param raw{};
  const bool ok = b_ != nullptr && H() != nullptr && H()->base_parameter(b_, id, &raw) != 0;
  // FillParam runs even on failure: raw was zero-initialised, so out is reset to zeros and an
  // empty text.
  FillParam(raw, out);
  return ok;
}

int32_t c4d_base::GetUserCount() const { return b_ != nullptr && H() != nullptr ? H()->user_count(b_) : 0; }

bool c4d_base::GetUserEntry(int32_t index, int32_t& id, c4d_container& description) const {
  id = 0;
  c4dhost_container c = nullptr;
  const bool ok = b_ != nullptr && H() != nullptr && H()->user_entry(b_, index, &id, &c) != 0;
  // The description view is null unless the host answered with success, even if it wrote a
  // container.
  description = c4d_container(ok ? c : nullptr);
  return ok;
}

bool c4d_base::GetUserParameter(int32_t id, c4d_param& out) const {
  c4dhost_param raw{};
  const bool ok = b_ != nullptr && H() != nullptr && H()->user_parameter(b_, id, &raw) != 0;
  FillParam(raw, out);
  return ok;
}

// --- c4d_object --------------------------------------------------------------------

c4d_object c4d_object::GetNext() const {
  return c4d_object(b_ != nullptr && H() != nullptr ? H()->obj_next(Get()) : nullptr);
}

c4d_object c4d_object::GetFirstChild() const {
  return c4d_object(b_ != nullptr && H() != nullptr ? H()->obj_first_child(Get()) : nullptr);
}

void c4d_object::GetGlobalMatrix(double out[12]) const {
  // Zeroed first, so a null object or missing table gives an all-zero matrix of 12 doubles.
  std::memset(out, 0, 12 * sizeof(double));
  if (b_ != nullptr && H() != nullptr) H()->obj_global_matrix(Get(), out);
}

void c4d_object::GetLocalMatrix(double out[12]) const {
  std::memset(out, 0, 12 * sizeof(double));
  if (b_ != nullptr && H() != nullptr) H()->obj_local_matrix(Get(), out);
}

c4d_tag c4d_object::GetFirstTag() const {
  return c4d_tag(b_ != nullptr && H() != nullptr ? H()->obj_first_tag(Get()) : nullptr);
}

c4d_tag c4d_object::GetTag(int32_t type, int32_t index) const {
  return c4d_tag(b_ != nullptr && H() != nullptr ? H()->obj_tag(Get(), type, index) : nullptr);
}

const double* c4d_object::GetPoints(int32_t& count) const {
  count = 0;
  const double* p = b_ != nullptr && H() != nullptr ? H()->obj_points(Get(), &count) : nullptr;
  // A null pointer or negative count becomes 0, so a loop up to count touches no element.
  if (p == nullptr || count < 0) count = 0;
  return p;
}

const int32_t* c4d_object::GetPolygons(int32_t& count) const {
  count = 0;
  const int32_t* p = b_ != nullptr && H() != nullptr ? H()->obj_polygons(Get(), &count) : nullptr;
  if (p == nullptr || count < 0) count = 0;
  return p;
}

c4d_host_block<float> c4d_object::CreatePhongNormals() const {
  // The returned block frees the normals through the host's free when it ends.
  return c4d_host_block<float>(b_ != nullptr && H() != nullptr ? H()->obj_create_phong_normals(Get())
                                                               : nullptr);
}

// --- c4d_tag -----------------------------------------------------------------------

c4d_tag c4d_tag::GetNext() const {
  return c4d_tag(b_ != nullptr && H() != nullptr ? H()->tag_next(Get()) : nullptr);
}

bool c4d_tag::GetSegment(int32_t index, int32_t& first, int32_t& last) const {
  // Both ends stay 0 when the call fails or the tag is null.
  first = last = 0;
  return b_ != nullptr && H() != nullptr && H()->sel_segment(Get(), index, &first, &last) != 0;
}

int32_t c4d_tag::GetUvwCount() const { return b_ != nullptr && H() != nullptr ? H()->uvw_count(Get()) : 0; }

bool c4d_tag::GetUvwPolygon(int32_t polygon, double out[12]) const {
  std::memset(out, 0, 12 * sizeof(double));
  return b_ != nullptr && H() != nullptr && H()->uvw_polygon(Get(), polygon, out) != 0;
}

const float* c4d_tag::GetVertexMapValues(int32_t& count) const {
  count = 0;
  const float* p = b_ != nullptr && H() != nullptr ? H()->vmap_values(Get(), &count) : nullptr;
  if (p == nullptr || count < 0) count = 0;
  return p;
}

int32_t c4d_tag::GetVertexColorCount() const {
  return b_ != nullptr && H() != nullptr ? H()->vcol_count(Get()) : 0;
}

bool c4d_tag::GetVertexColorPolygon(int32_t polygon, float out[16]) const {
  std::memset(out, 0, 16 * sizeof(float));
  return b_ != nullptr && H() != nullptr && H()->vcol_polygon(Get(), polygon, out) != 0;
}

c4d_material c4d_tag::GetTextureMaterial() const {
  return c4d_material(b_ != nullptr && H() != nullptr ? H()->texture_material(Get()) : nullptr);
}

// --- c4d_material --------------------------------------------------------------------

c4d_material c4d_material::GetNext() const {
  return c4d_material(b_ != nullptr && H() != nullptr ? H()->mat_next(Get()) : nullptr);
}

c4dhost_channel c4d_material::GetChannel(int32_t id) const {
  return b_ != nullptr && H() != nullptr ? H()->mat_channel(Get(), id) : nullptr;
}

c4d_container c4d_material::GetChannelData(int32_t id) const {
  c4dhost_channel channel = GetChannel(id);
  // H() needs no check here: a non-null channel came from GetChannel, which required the table.
  return c4d_container(channel != nullptr ? H()->channel_data(channel) : nullptr);
}

bool c4d_material::GetChannelState(int32_t id) const {
  return b_ != nullptr && H() != nullptr && H()->mat_channel_state(Get(), id) != 0;
}

int32_t c4d_material::GetLayerCount() const {
  return b_ != nullptr && H() != nullptr ? H()->mat_layer_count(Get()) : 0;
}

bool c4d_material::GetLayer(int32_t index, int32_t& id, c4d_host_string& name) const {
  id = 0;
  c4dhost_string raw = nullptr;
  const bool ok = b_ != nullptr && H() != nullptr && H()->mat_layer(Get(), index, &id, &raw) != 0;
  // name takes over raw even on failure; raw stays null unless the host set it, so name is then
  // empty.
  name = c4d_host_string(raw);
  return ok;
}

// --- documents, arrays, save result objects -----------------------------------------

c4d_object c4d_document::GetFirstObject() const {
  return c4d_object(d_ != nullptr && H() != nullptr ? H()->doc_first_object(d_) : nullptr);
}

c4d_material c4d_document::GetFirstMaterial() const {
  return c4d_material(d_ != nullptr && H() != nullptr ? H()->doc_first_material(d_) : nullptr);
}

bool c4d_document::Load(c4dhost_filename name, int32_t flags) const {
  return d_ != nullptr && name != nullptr && H() != nullptr && H()->doc_load(d_, name, flags) != 0;
}

c4d_document_owner& c4d_document_owner::operator=(c4d_document_owner&& o) noexcept {
  if (this != &o) {
    if (d_ != nullptr && H() != nullptr) H()->doc_free(d_);
    d_ = std::exchange(o.d_, nullptr);
  }
  return *this;
}

c4d_document_owner::~c4d_document_owner() {
  if (d_ != nullptr && H() != nullptr) H()->doc_free(d_);
}

c4d_document_owner c4d_document_owner::New() {
  c4d_document_owner owner;
  // Without a table the owner stays null, which IsNull reports.
  if (H() != nullptr) owner.d_ = H()->doc_new();
  return owner;
}

c4d_object_array::~c4d_object_array() {
  if (a_ != nullptr && H() != nullptr) H()->array_free(a_);
}

c4d_object_array c4d_object_array::New() {
  c4d_object_array array;
  if (H() != nullptr) array.a_ = H()->array_new();
  return array;
}

void c4d_object_array::FillSelected(c4dhost_document doc, int32_t flags) {
  // Does nothing when the array, document or table is missing, leaving the array as it was.
  if (a_ != nullptr && doc != nullptr && H() != nullptr) H()->doc_selected_objects(doc, a_, flags);
}

int32_t c4d_object_array::Count() const {
  if (a_ == nullptr || H() == nullptr) return 0;
  const int32_t n = H()->array_count(a_);
  return n > 0 ? n : 0;
}

c4dhost_base c4d_object_array::Entry(int32_t index) const {
  return a_ != nullptr && H() != nullptr ? H()->array_entry(a_, index) : nullptr;
}

c4d_save_result::~c4d_save_result() { Reset(); }

void c4d_save_result::Reset() {
  if (f_ != nullptr && H() != nullptr) H()->file_free(f_);
  // Nulled so that a later Reset or the destructor does not free the object twice.
  f_ = nullptr;
}

c4d_save_result c4d_save_result::New() {
  c4d_save_result result;
  if (H() != nullptr) result.f_ = H()->file_new();
  return result;
}

int32_t c4d_save_result::Close() {
  // Close leaves f_ set; the object goes back to the host only through Reset or the destructor.
  if (f_ == nullptr || H() == nullptr) return C4DHOST_FILEERROR_INVALID;
  return H()->file_close(f_);
}

// --- c4d_scene_saver -----------------------------------------------------------------

void* c4d_scene_saver::AllocateBlock(uint64_t size, int32_t line, const char* source) {
  if (H() == nullptr) return nullptr;
  return H()->alloc(static_cast<int64_t>(size), line, source);
}

c4dhost_saver_data c4d_scene_saver::MakeData(void* (*allocate)(), c4dhost_string suffix) {
  c4dhost_saver_data data;
  // Zeroing first leaves every field that is not set below at 0.
  std::memset(&data, 0, sizeof(data));
  data.allocate = allocate;
  // Host calls enter through these static thunks, which forward to the object's virtual
  // operations.
  data.save = &c4d_scene_saver::SaveThunk;
  data.destroy = &c4d_scene_saver::DestroyThunk;
  data.suffix = suffix;
  return data;
}

int32_t c4d_scene_saver::SaveThunk(void* saver, c4dhost_filename name, c4dhost_document document,
                                   int32_t flags) {
  if (saver == nullptr) return C4DHOST_FILEERROR_INVALID;
  try {
    // The catch keeps any exception from unwinding into the host, which calls this through a plain
    // function pointer.
    return static_cast<c4d_scene_saver*>(saver)->SaveDocument(name, document, flags);
  } catch (...) {
    return C4DHOST_FILEERROR_INVALID;
  }
}

void c4d_scene_saver::DestroyThunk(void* saver) {
  if (saver == nullptr) return;
  c4d_scene_saver* object = static_cast<c4d_scene_saver*>(saver);
  // Allocate built the object with placement new inside a host block, so it is destroyed in place
  // and the block goes back through the host's free, not delete.
  object->~c4d_scene_saver();
  if (H() != nullptr) H()->free(saver);
}
