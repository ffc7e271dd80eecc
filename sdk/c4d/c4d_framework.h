// The framework layer between the plug-in's code and the host's function table,
// compiled into the plug-in. It keeps the table and the plug-in's path, and gives
// the plug-in's code small wrappers over the host's handles: the owning ones
// (strings, file names, documents, object arrays, save result objects, host
// memory) give their handle back to the host when they end; the others are views
// of entities that belong to a document.
//
// Every call goes through the table that action 1 of c4d_main handed over.
// Before that, and for null handles, the wrappers answer with empty values.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "sdk/c4d/c4d_host_api.h"

class c4d_host_string;
class c4d_host_filename;

class c4d_framework {
 public:
  // The table kept by action 1; null before.
  static const c4dhost_table* Host();
  static void KeepTable(const c4dhost_table* table);

  // Keeps a copy of the plug-in's folder (action 1); false when there is none.
  static bool KeepPluginPath(c4dhost_filename path);
  static bool HasPluginPath();
  // The kept folder as a host string (empty when none is kept).
  static c4d_host_string PluginPathString();

  // The framework's own step before the plug-in starts (action 2): true when a
  // table is kept.
  static bool StartStep();
  // Loads the plug-in's resource from its folder (message 1).
  static bool LoadResource();
  // Releases the resource and the kept path (last action 3).
  static void ReleaseResources();

  // Registration of a scene saver with its plug-in data; when `description` is
  // not empty the description is registered first, through the description
  // library, and its refusal refuses the saver.
  static bool RegisterSceneSaver(int32_t api, int32_t id, const c4d_host_string& name,
                                 const c4d_host_string& description, const c4dhost_saver_data& data);

  // Prints 8-bit text to the host's console.
  static void ConsolePrint(const char* text8);
  // The host's modal message dialog (type 48: a warning with an OK button),
  // a platform message box under kDialogCaption.
  static void MessageDialog(const char* text8, int32_t type);
  static constexpr const char16_t* kDialogCaption = u"Cinema 4D";
  // A platform error box without owner window: error icon, OK button.
  static void ErrorBox(const char16_t* text, const char16_t* caption);
};

// --- owning wrappers --------------------------------------------------------------

class c4d_host_string {
 public:
  c4d_host_string() = default;
  explicit c4d_host_string(c4dhost_string s) : s_(s) {}
  c4d_host_string(c4d_host_string&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  c4d_host_string& operator=(c4d_host_string&& o) noexcept;
  c4d_host_string(const c4d_host_string&) = delete;
  c4d_host_string& operator=(const c4d_host_string&) = delete;
  ~c4d_host_string();

  // A new host string from 8-bit text (each byte one unit).
  static c4d_host_string FromText8(const char* text8);

  c4dhost_string Get() const { return s_; }
  c4dhost_string Release() { return std::exchange(s_, nullptr); }
  int64_t Length() const;
  // The 16-bit units unchanged.
  std::u16string ToUnits() const;

 private:
  c4dhost_string s_ = nullptr;
};

class c4d_host_filename {
 public:
  c4d_host_filename() = default;
  explicit c4d_host_filename(c4dhost_filename f) : f_(f) {}
  c4d_host_filename(c4d_host_filename&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
  c4d_host_filename& operator=(c4d_host_filename&& o) noexcept;
  c4d_host_filename(const c4d_host_filename&) = delete;
  c4d_host_filename& operator=(const c4d_host_filename&) = delete;
  ~c4d_host_filename();

  static c4d_host_filename FromString(const c4d_host_string& s);
  // The file name of a borrowed handle as a host string.
  static c4d_host_string StringOf(c4dhost_filename f);

  c4dhost_filename Get() const { return f_; }
  c4dhost_filename Release() { return std::exchange(f_, nullptr); }
  c4d_host_string ToString() const { return StringOf(f_); }

 private:
  c4dhost_filename f_ = nullptr;
};

// Memory the host allocated for the plug-in (phong normals), freed with the host's free.
template <class T>
class c4d_host_block {
 public:
  c4d_host_block() = default;
  explicit c4d_host_block(T* p) : p_(p) {}
  c4d_host_block(c4d_host_block&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  c4d_host_block& operator=(c4d_host_block&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  c4d_host_block(const c4d_host_block&) = delete;
  c4d_host_block& operator=(const c4d_host_block&) = delete;
  ~c4d_host_block() { Reset(); }
  T* Get() const { return p_; }
  void Reset() {
    if (p_ != nullptr && c4d_framework::Host() != nullptr) c4d_framework::Host()->free(p_);
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// --- views of entities that a document owns -----------------------------------------

class c4d_container {
 public:
  c4d_container() = default;
  explicit c4d_container(c4dhost_container c) : c_(c) {}
  c4dhost_container Get() const { return c_; }
  bool IsNull() const { return c_ == nullptr; }

  // Each read tells through `present` (may be null) whether the id is there;
  // an absent id reads as empty or 0.
  c4d_host_string GetText(int32_t id, bool* present = nullptr) const;
  c4d_host_filename GetFilename(int32_t id, bool* present = nullptr) const;
  c4dhost_base GetLink(int32_t id, c4dhost_document doc, int32_t type_check) const;
  double GetReal(int32_t id, bool* present = nullptr) const;
  int32_t GetInt(int32_t id, bool* present = nullptr) const;
  void GetVector(int32_t id, double out[3], bool* present = nullptr) const;

 private:
  c4dhost_container c_ = nullptr;
};

// A parameter value; a text value owns its host string.
struct c4d_param {
  int32_t type = 0;
  int64_t integer = 0;
  double real = 0.0;
  double vector[3] = {0.0, 0.0, 0.0};
  c4d_host_string text;
};

// Operations shared by objects, tags, materials and shaders.
class c4d_base {
 public:
  c4d_base() = default;
  explicit c4d_base(c4dhost_base b) : b_(b) {}
  c4dhost_base GetBase() const { return b_; }
  bool IsNull() const { return b_ == nullptr; }

  int32_t GetType() const;
  c4d_host_string GetName() const;
  c4d_host_string GetTypeName() const;
  c4d_container GetData() const;
  bool GetParameter(int32_t id, c4d_param& out) const;
  int32_t GetUserCount() const;
  bool GetUserEntry(int32_t index, int32_t& id, c4d_container& description) const;
  bool GetUserParameter(int32_t id, c4d_param& out) const;

 protected:
  c4dhost_base b_ = nullptr;
};

class c4d_tag;
class c4d_material;

class c4d_object : public c4d_base {
 public:
  c4d_object() = default;
  explicit c4d_object(c4dhost_object o) : c4d_base(reinterpret_cast<c4dhost_base>(o)) {}
  c4dhost_object Get() const { return reinterpret_cast<c4dhost_object>(b_); }

  c4d_object GetNext() const;
  c4d_object GetFirstChild() const;
  // Offset, then the x, y and z axis vectors.
  void GetGlobalMatrix(double out[12]) const;
  void GetLocalMatrix(double out[12]) const;
  c4d_tag GetFirstTag() const;
  c4d_tag GetTag(int32_t type, int32_t index = 0) const;
  const double* GetPoints(int32_t& count) const;
  const int32_t* GetPolygons(int32_t& count) const;
  c4d_host_block<float> CreatePhongNormals() const;
};

class c4d_tag : public c4d_base {
 public:
  c4d_tag() = default;
  explicit c4d_tag(c4dhost_tag t) : c4d_base(reinterpret_cast<c4dhost_base>(t)) {}
  c4dhost_tag Get() const { return reinterpret_cast<c4dhost_tag>(b_); }

  c4d_tag GetNext() const;
  bool GetSegment(int32_t index, int32_t& first, int32_t& last) const;
  int32_t GetUvwCount() const;
  bool GetUvwPolygon(int32_t polygon, double out[12]) const;
  const float* GetVertexMapValues(int32_t& count) const;
  int32_t GetVertexColorCount() const;
  bool GetVertexColorPolygon(int32_t polygon, float out[16]) const;
  c4d_material GetTextureMaterial() const;
};

class c4d_material : public c4d_base {
 public:
  c4d_material() = default;
  explicit c4d_material(c4dhost_material m) : c4d_base(reinterpret_cast<c4dhost_base>(m)) {}
  c4dhost_material Get() const { return reinterpret_cast<c4dhost_material>(b_); }

  c4d_material GetNext() const;
  // The channel's container; null when the material has no such channel.
  c4dhost_channel GetChannel(int32_t id) const;
  c4d_container GetChannelData(int32_t id) const;
  bool GetChannelState(int32_t id) const;
  int32_t GetLayerCount() const;
  // The layer's name is empty when it has none.
  bool GetLayer(int32_t index, int32_t& id, c4d_host_string& name) const;
};

// --- owners of documents, object arrays and save result objects ----------------------

class c4d_document {
 public:
  c4d_document() = default;
  explicit c4d_document(c4dhost_document d) : d_(d) {}
  c4dhost_document Get() const { return d_; }
  bool IsNull() const { return d_ == nullptr; }
  c4d_object GetFirstObject() const;
  c4d_material GetFirstMaterial() const;
  bool Load(c4dhost_filename name, int32_t flags) const;

 protected:
  c4dhost_document d_ = nullptr;
};

// A document the plug-in made; freed through the host when the owner ends.
class c4d_document_owner : public c4d_document {
 public:
  c4d_document_owner() = default;
  c4d_document_owner(c4d_document_owner&& o) noexcept : c4d_document(std::exchange(o.d_, nullptr)) {}
  c4d_document_owner& operator=(c4d_document_owner&& o) noexcept;
  c4d_document_owner(const c4d_document_owner&) = delete;
  c4d_document_owner& operator=(const c4d_document_owner&) = delete;
  ~c4d_document_owner();
  static c4d_document_owner New();
  c4dhost_document Release() { return std::exchange(d_, nullptr); }
};

class c4d_object_array {
 public:
  c4d_object_array() = default;
  c4d_object_array(c4d_object_array&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
  c4d_object_array(const c4d_object_array&) = delete;
  c4d_object_array& operator=(const c4d_object_array&) = delete;
  ~c4d_object_array();
  static c4d_object_array New();
  // Fills the array with the document's selected objects.
  void FillSelected(c4dhost_document doc, int32_t flags);
  c4dhost_array Get() const { return a_; }
  int32_t Count() const;
  c4dhost_base Entry(int32_t index) const;

 private:
  c4dhost_array a_ = nullptr;
};

class c4d_save_result {
 public:
  c4d_save_result() = default;
  c4d_save_result(c4d_save_result&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
  c4d_save_result(const c4d_save_result&) = delete;
  c4d_save_result& operator=(const c4d_save_result&) = delete;
  ~c4d_save_result();
  // Null when the host cannot make one.
  static c4d_save_result New();
  c4dhost_file Get() const { return f_; }
  bool IsNull() const { return f_ == nullptr; }
  // The closing call: the save's result for the host.
  int32_t Close();
  // Gives the object back to the host now.
  void Reset();

 private:
  c4dhost_file f_ = nullptr;
};

// --- the scene saver base ----------------------------------------------------------

// A scene saver object. The host makes one through the class's allocation
// function, calls its save operation for each save and destroys it; the
// framework's thunks in the plug-in data call the virtual operations.
class c4d_scene_saver {
 public:
  virtual ~c4d_scene_saver() = default;
  virtual int32_t SaveDocument(c4dhost_filename name, c4dhost_document document, int32_t flags) = 0;

  // Allocation through the host, recorded with the caller's header and line;
  // null (and no object) when the host has no memory.
  template <class T>
  static void* Allocate(int32_t line, const char* source);

  // Plug-in data for a saver class: its allocation function, the framework's
  // save and destroy thunks and the file suffix (host string, not owned).
  static c4dhost_saver_data MakeData(void* (*allocate)(), c4dhost_string suffix);

  // The thunks: no exception crosses into the host. A failed save answers
  // C4DHOST_FILEERROR_INVALID.
  static int32_t SaveThunk(void* saver, c4dhost_filename name, c4dhost_document document, int32_t flags);
  static void DestroyThunk(void* saver);

 private:
  static void* AllocateBlock(uint64_t size, int32_t line, const char* source);
};

template <class T>
void* c4d_scene_saver::Allocate(int32_t line, const char* source) {
  void* block = AllocateBlock(sizeof(T), line, source);
  if (block == nullptr) return nullptr;
  c4d_scene_saver* saver = new (block) T();
  return static_cast<void*>(saver);
}
